#pragma once
// The main window over the fake capture backend, web servers that record what
// they were asked, a notification area that can refuse the icon, no waits,
// and the option panels' fixture underneath (settings in a temporary folder,
// the build's resource library, message boxes recorded).
#include <fstream>
#include <sstream>

#include <QTest>

#include "AnimationControl.h"
#include "IconStatic.h"
#include "LookhavenDlg.h"
#include "PanelFixture.h"
#include "SkinButton.h"
#include "StatusLine.h"
#include "TrayShell.h"
#include "UiTestSupport.h"
#include "VideoArea.h"

// A notification area that takes the icon or, like a desktop without a
// system tray, refuses it.
class FakeTray : public ITrayShell {
public:
    explicit FakeTray(bool available) : m_available(available) {}
    bool Add(const CTrayIconRecord& record) override {
        last = record;
        return m_available;
    }
    bool Modify(const CTrayIconRecord& record) override {
        last = record;
        return m_available;
    }
    bool Delete(const CTrayIconRecord&) override { return m_available; }
    void SetNotify(Notify) override {}
    CTrayIconRecord last;

private:
    bool m_available;
};

class MainWindowTest : public PanelTest {
protected:
    // The window as the program makes it: created (its initialisation runs)
    // and shown.
    CLookhavenDlg& Open(bool trayAvailable = true) {
        MainWindowParts parts;
        parts.captureBackend = backend;
        parts.serverFactory = [this] { return std::make_unique<RecordingServer>(starts); };
        parts.dxPlatform = &dx;
        parts.programFolder = folder;
        parts.localAddresses = addresses;
        parts.passwordDigest = [](const std::string& password) {
            std::string digest;
            Md5HexDigest(password, digest);
            return digest;
        };
        parts.port = port;
        parts.timing = timing;
        window = std::make_unique<CLookhavenDlg>(std::move(parts));
        auto shell = std::make_unique<FakeTray>(trayAvailable);
        tray = shell.get();
        window->SetTrayShell(std::move(shell));
        EXPECT_TRUE(window->Create());
        window->show();
        return *window;
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        PanelTest::TearDown();
    }

    std::string Log() {
        std::ifstream in(folder + "/lookhaven.LOG.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int LogCount(const std::string& entry) {
        const std::string log = Log();
        const std::string element = "<Entry>" + entry + "</Entry>";
        int count = 0;
        for (auto at = log.find(element); at != std::string::npos; at = log.find(element, at + 1)) {
            ++count;
        }
        return count;
    }
    static std::string Text(int number) { return g_Resources.LoadString(number); }

    // One flat grey frame of the graph's size, rows padded to 4 bytes,
    // handled by the window's event loop.
    void DeliverFrame(int width, int height, unsigned char grey = 0x40) {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        std::vector<unsigned char> sample(stride * static_cast<std::size_t>(height), grey);
        ASSERT_NE(backend->LiveGraph(), nullptr);
        const int before = starts.pictures;
        ASSERT_TRUE(backend->LiveGraph()->Deliver(sample));
        ProcessEventsUntil([&] { return starts.pictures > before; }, 2000);
    }
    // Where each server was started: "address:port".
    std::vector<std::string> ServedAt() const {
        std::vector<std::string> places;
        for (const std::string& init : starts.inits) places.push_back(init.substr(0, init.find(' ')));
        return places;
    }
    void Command(int id) { window->OnCommand(id); }
    CSkinButton* Button(int id) { return window->Button(id); }

    std::optional<std::string> port;  // this run's port instead of the stored one
    MainWindowTiming timing{0, 0, 0, 0, 0, 0};
    FakeTray* tray = nullptr;
    std::unique_ptr<CLookhavenDlg> window;
};
