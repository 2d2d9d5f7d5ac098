#pragma once
// The device's own property page: one slider per adjustable control, each
// change applied to the device at once. A value the device refuses snaps the
// slider back to the last value it took.
#include <string>
#include <vector>

#include <QDialog>

#include "CaptureWindow.h"

class QSlider;

class CDeviceControlsDialog : public QDialog {
    Q_OBJECT
public:
    CDeviceControlsDialog(const QString& deviceName, std::vector<DeviceControl> controls,
                          DeviceControlSetter apply, QWidget* parent = nullptr);

    // The slider of control `index`, in the order given.
    QSlider* Slider(int index) const { return m_sliders.at(static_cast<size_t>(index)); }

private:
    void Apply(int index, int value);
    void RestoreDefaults();

    std::vector<DeviceControl> m_controls;  // value: what the device last accepted
    DeviceControlSetter m_apply;
    std::vector<QSlider*> m_sliders;
};
