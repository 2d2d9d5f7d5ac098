#pragma once
// What the main controller tells the window it drives. The Qt main window
// draws these; the headless run logs the boxes and ignores the looks; tests
// record them. Every call is made on the UI thread.
#include <string>

class IMainView {
public:
    virtual ~IMainView() = default;

    // A message box; its text is a string of the resource library.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             unsigned flags) = 0;
    // The status line shows this string of the resource library.
    virtual void SetStatusText(int stringNumber) = 0;

    // The server is gone: the stopped animation plays where the video was, the
    // lights show stopped, only the start button is enabled, the server panel's
    // status shows stopped.
    virtual void ShowServerStopped() = 0;
    // Capture runs: the video area replaces the animation, the lights show
    // running, start is disabled, pause and stop enabled, the server panel's
    // status shows running, the window and tray icons show running.
    virtual void ShowCaptureRunning() = 0;
    // The window and tray icons show stopped and the tray offers only start.
    virtual void ShowStoppedIcons() = 0;
    // Pause was pressed: pause disabled, start and stop enabled.
    virtual void ShowPausePressed() = 0;
    // Stop was handled: stop disabled, start and pause back to their normal look.
    virtual void ShowStopPressed() = 0;
    // A start from the stopped state: the start animation plays once and the
    // window waits a second before the server starts.
    virtual void PlayStartAnimation() = 0;
    virtual void Repaint() = 0;

    // The window should close; its close handling follows (OnClose).
    virtual void RequestClose() = 0;
    // Part of the close handling: the window keeps its position; false when
    // it could not be stored (the close goes on regardless).
    virtual bool SaveWindowPosition() = 0;
};
