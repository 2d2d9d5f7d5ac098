#include "ProgramFolder.h"

#include <filesystem>

#include "Md5.h"

namespace lhtest {

ProgramFolder::ProgramFolder() {
    std::filesystem::copy(LH_SOURCE_DIR "/dist/WebServer.config.xml", Path());
    std::filesystem::copy(LH_SOURCE_DIR "/dist/root", Root(),
                          std::filesystem::copy_options::recursive);
    m_config.SetPath(Path() + "/WebServer.config.xml");
}

void ProgramFolder::Set(const std::string& section, const std::string& key,
                        const std::string& value) {
    m_config.SetString(section, key, value);
}

bool ProgramFolder::Start(const std::string& password) {
    Stop();
    Md5HexDigest(password, m_digest);
    m_web = std::make_unique<CWebServer>();
    m_web->SetSettingsFolder(Path());
    if (!m_web->InitServer(&m_log->Log(), "127.0.0.1", m_port, Root(), "viewer", m_digest,
                           false)) {
        return false;
    }
    ShowFrame(0);
    return true;
}

void ProgramFolder::ShowFrame(unsigned number) {
    // Noise in every frame, so that its JPEG is as large as a camera's.
    Image frame(640, 480);
    unsigned state = number * 2654435761u + 1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            state = state * 1103515245u + 12345u;
            const auto noise = static_cast<std::uint8_t>(state >> 24);
            frame.SetPixelColor(x, y, BgrColor{noise, static_cast<std::uint8_t>(number * 37), 40});
        }
    }
    m_web->SetPicture(std::make_shared<const Image>(frame), 480, 640);
}

void ProgramFolder::Stop() {
    if (!m_web) return;
    m_web->StopServer();
    m_web.reset();
}

}  // namespace lhtest
