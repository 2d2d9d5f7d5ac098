/*
 * Runs the panels, and through derived fixtures the main window, without a camera, a network or a
 * user. SetUp points the process-wide settings, log and resources at a fresh folder and the
 * build's library, and TearDown undoes this after the controller is gone. What the code under test
 * does ends up in plain members of the fixture: servers write to shared counters, the host
 * collects message boxes, and the prompts note what they were offered and return preset answers. A
 * test therefore sets devices, addresses and answers first, then acts, then reads those members.
 */
#pragma once
// The option panels over a real controller: the fake capture backend with one
// camera, web servers that record how they were started, a settings file in a
// temporary folder, the resource library of the build with the panels' strings
// replaced by "S<number>", and message boxes recorded instead of shown.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include "CXmlConfig.h"
#include "FakeCaptureBackend.h"
#include "LogXML.h"
#include "LookhavenController.h"
#include "Md5.h"
#include "MessageBox.h"
#include "PanelPrompts.h"
#include "Resources.h"
#include "TitledMenu.h"

// Kept by the fixture and not by a server, so the counts remain readable after a server is
// destroyed and add up over several of them.
struct ServerStarts {
    int created = 0;
    int stopped = 0;
    int pictures = 0;
    std::vector<std::string> inits;  // "address:port root user pass [wap]"
};

class RecordingServer : public IWebServer {
public:
    explicit RecordingServer(ServerStarts& starts) : m_starts(starts) { ++m_starts.created; }
    bool InitServer(LogXML*, const std::string& address, int port, const std::string& root,
                    const std::string& user, const std::string& pass, bool wap) override {
        m_starts.inits.push_back(address + ":" + std::to_string(port) + " " + root + " " + user +
                                 " " + pass + (wap ? " wap" : ""));
        // Starting always succeeds here, so a refused start seen in a test was decided before this
        // call.
        return true;
    }
    void SetPicture(std::shared_ptr<const Image>, int, int) override { ++m_starts.pictures; }
    void StopServer() override { ++m_starts.stopped; }

private:
    // The counters belong to the fixture and have to outlive each server.
    ServerStarts& m_starts;
};

class ModernDx : public IDxPlatform {
public:
    // Reports version 9.0c, while the two queries below report failure, so no result depends on
    // what is installed on the test machine.
    bool ReadDiagnostics(DxDiagnostics& out) override {
        out = DxDiagnostics{9, 0, std::string("c")};
        return true;
    }
    bool GetSystemFolder(std::string&) override { return false; }
    bool ReadFileVersion(const std::string&, std::uint64_t&) override { return false; }
};

// The main window as the controller sees it, and the message boxes.
class PanelHost : public IMainView, public ICaptureWindow, public IMessageBoxSink {
public:
    // The sink is global to the process, so boxes reach this host for as long as it lives. The
    // destructor takes it out again so that no box goes to a destroyed object.
    PanelHost() {
        MarkUiThread();
        SetMessageBoxSink(this);
    }
    ~PanelHost() override {
        SetMessageBoxSink(nullptr);
        UnmarkUiThread();
    }

    std::vector<std::string> boxes;  // "caption|text"
    int deviceControlsShown = 0;

    int Show(const std::string& text, const std::string& caption, unsigned) override {
        // The caption comes first in the entry, the reverse of the parameter order. The answer is
        // OK for each box.
        boxes.push_back(caption + "|" + text);
        return kIdOk;
    }
    // Uses the same list, so boxes from the controller and from the global sink stay in the order
    // in which they were shown.
    void ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        Show(text, caption, flags);
    }
    void SetStatusText(int) override {}
    void ShowServerStopped() override {}
    void ShowCaptureRunning() override {}
    void ShowStoppedIcons() override {}
    void ShowPausePressed() override {}
    void ShowStopPressed() override {}
    void PlayStartAnimation() override {}
    void Repaint() override {}
    void RequestClose() override {}
    bool SaveWindowPosition() override { return true; }

    // Nothing is posted, so with this host a delivered frame does not lead to any further handling
    // by itself.
    void PostFrameReady() override {}
    void PostGraphNotify() override {}
    void SendDeviceLost() override {}
    void PaintFrame(const CaptureBitmap&) override {}
    bool ShowDeviceControls(const std::string&, const std::vector<DeviceControl>&,
                            const DeviceControlSetter&) override {
        ++deviceControlsShown;
        return true;
    }
};

// Strings the panels show or put into boxes.
inline const int kPanelStrings[] = {126, 127, 128, 129, 130, 131, 132, 133, 134, 152, 153, 154,
                                    155, 156, 157, 158, 159, 160, 161, 170};

class PanelTest : public ::testing::Test {
protected:
    // The duration of one frame in units of 100 ns: 10,000,000 / 30 gives 333,333.
    static constexpr std::int64_t k30Fps = 333333;

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lh-panel-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        configPath = folder + "/lookhaven.CONFIG.XML";
        g_ConfigXML.SetPath(configPath);
        g_LogXML.SetModulePath(folder + "/lookhaven");
        g_LogXML.Open();
        ASSERT_TRUE(g_Resources.Load(LH_BINARY_DIR "/bin/Resource.so"));
        for (int number : kPanelStrings) {
            // String 126 becomes "S126", so a test can name the string it expects by number,
            // whatever the library's wording is.
            const std::string text = "S" + std::to_string(number);
            g_Resources.OverrideForTesting(ResourceKind::String, number,
                                           std::vector<unsigned char>(text.begin(), text.end()));
        }
        backend->devices.push_back(
            {"Camera", {{320, 240, k30Fps, true}, {640, 480, k30Fps, true}}, {}, true});
        backend->devices.push_back({"Second camera", {{160, 120, k30Fps, true}}, {}, true});
    }
    void TearDown() override {
        // The controller goes first, while the log and the resources it may still use are open.
        // The folder is removed last, after the log file in it has been closed.
        controller.reset();
        g_LogXML.Close();
        g_Resources.ClearOverrides();
        g_Resources.Free();
        g_ConfigXML.SetPath("");
        std::filesystem::remove_all(folder);
    }

    // The controller as the main window makes it, not yet initialised.
    CLookhavenController& MakeController(LogicalFont panelFont = {}) {
        ControllerSetup setup{folder, addresses, panelFont, [](const std::string& password) {
                                  std::string digest;
                                  Md5HexDigest(password, digest);
                                  return digest;
                              }};
        // The host is passed twice, as the main view and as the capture window. The controller
        // refers to it and to `dx`, and the factory captures the fixture, so these have to outlive
        // the controller.
        controller = std::make_unique<CLookhavenController>(
            host, host, backend, [this] { return std::make_unique<RecordingServer>(starts); }, dx,
            setup);
        return *controller;
    }

    // Prompts answered by the test: the menu entry with `menuCommand` (recording
    // what the menu offered), the folder `folderAnswer`, the font `fontAnswer`.
    PanelPrompts RecordingPrompts() {
        PanelPrompts prompts;
        prompts.runMenu = [this](QMenu& menu, const QPoint&) -> QAction* {
            menuEntries.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                menuEntries.push_back(action->text().toStdString() +
                                      (action->isChecked() ? " *" : ""));
                // Without a match the result stays null, as if the menu had been dismissed. An
                // entry without data counts as 0, so a `menuCommand` of 0 would choose such an
                // entry; with several matches the last one wins.
                if (action->data().toInt() == menuCommand) chosen = action;
            }
            auto* titled = qobject_cast<CTitledMenu*>(&menu);
            menuTitle = titled ? titled->SideTitle().toStdString() : "";
            return chosen;
        };
        prompts.pickFolder = [this](QWidget*, const QString& title,
                                    const QString& start) -> std::optional<QString> {
            folderPrompt = title.toStdString() + "|" + start.toStdString();
            // An unset answer stands for a user who picked no folder; the prompt is recorded
            // either way.
            return folderAnswer;
        };
        prompts.pickFont = [this](QWidget*, const FontChoice& start) -> std::optional<FontChoice> {
            fontStart = start;
            return fontAnswer;
        };
        return prompts;
    }

    std::string folder;
    std::string configPath;
    // The order matters: the main window tests expect the first address to be the one served.
    std::vector<std::string> addresses = {"127.0.0.1", "192.168.7.7"};
    std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
    ServerStarts starts;
    ModernDx dx;
    PanelHost host;
    std::unique_ptr<CLookhavenController> controller;

    int menuCommand = -1;
    std::vector<std::string> menuEntries;
    std::string menuTitle;
    std::optional<QString> folderAnswer;
    std::string folderPrompt;
    std::optional<FontChoice> fontAnswer;
    FontChoice fontStart;
};
