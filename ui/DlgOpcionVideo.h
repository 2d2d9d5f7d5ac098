#pragma once
// The video and overlay options panel: device, frame size and rate, and the
// overlay's text, font, colour, position (the arrow pad) and time stamp. A
// view over the controller's video options, which the main window reads for
// every frame: a change here shows from the next frame on.
#include "OptionPanel.h"
#include "OverlaySettings.h"

class CDlgOpcionVideo : public COptionPanel {
    Q_OBJECT
public:
    static constexpr int kTemplate = 106;

    // Control and command numbers.
    enum : int {
        kDeviceButton = 1007,
        kSizeButton = 1008,
        kPropertiesButton = 1014,
        kFrameRateEdit = 1028,
        kTextEdit = 1029,
        kFontButton = 1032,
        kUpButton = 1035,
        kRightButton = 1036,
        kLeftButton = 1037,
        kDownButton = 1038,
        kCentreButton = 1040,
        kTimeStampButton = 1047,
        kFirstDeviceCommand = 49000,
        kLastDeviceCommand = 49010,
        kFirstSizeCommand = 49020,
        kLastSizeCommand = 49030,
        kFirstTimeStampCommand = 49100,
        kLastTimeStampCommand = 49104,
        // The time-stamp kind is its command less this: 49100 is kind 126.
        kTimeStampCommandOffset = 48974,
    };

    CDlgOpcionVideo(CLookhavenController& controller, QWidget* parent = nullptr);

    // The panels' font (the application's) as the overlay's starting font,
    // which the settings complete; the controller's setup takes it, before
    // the panel exists.
    static LogicalFont PanelFont();
    // Shows the options' current values; after the controller loaded them and
    // took the engine's lists (its initialisation), and whenever they changed
    // outside the panel.
    void ShowOptions();
    bool SaveSettings();

    void OnCommand(int commandId) override;
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDeviceMenu();
    void ShowSizeMenu();
    void ShowTimeStampMenu();
    void ShowDeviceProperties();
    // Why the properties button does nothing, or empty when it works.
    QString PropertiesTip() const;
    void PickFont();
    void Nudge(int arrowButton);
};
