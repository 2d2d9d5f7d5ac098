/*
 * Slider movement drives everything here. Dragging, restoring defaults and snapping back all raise
 * valueChanged, which leads to Apply, and Apply stores a value only once the setter has accepted
 * it. m_controls and m_sliders share one index, so they must keep the same order and length.
 */
#include "DeviceControlsDialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

CDeviceControlsDialog::CDeviceControlsDialog(const QString& deviceName,
                                             std::vector<DeviceControl> controls,
                                             DeviceControlSetter apply, QWidget* parent)
    : QDialog(parent), m_controls(std::move(controls)), m_apply(std::move(apply)) {
    setWindowTitle(deviceName);
    auto* form = new QFormLayout;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        const DeviceControl& control = m_controls[i];
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(control.minimum, control.maximum);
        // A step of 0 or less is raised to 1, so the slider can still be moved by key.
        slider->setSingleStep(std::max(1, control.step));
        slider->setPageStep(std::max(1, control.step) * 10);
        // Set before the signals are connected, so opening the dialog sends nothing to the device.
        slider->setValue(control.value);
        slider->setMinimumWidth(240);
        auto* shown = new QLabel(QString::number(control.value));
        shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
        connect(slider, &QSlider::valueChanged, shown,
                [shown](int value) { shown->setNum(value); });
        connect(slider, &QSlider::valueChanged, this,
                [this, i](int value) { Apply(static_cast<int>(i), value); });
        auto* row = new QHBoxLayout;
        row->addWidget(slider);
        row->addWidget(shown);
        form->addRow(QString::fromStdString(control.name), row);
        m_sliders.push_back(slider);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Close);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &CDeviceControlsDialog::RestoreDefaults);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CDeviceControlsDialog::Apply(int index, int value) {
    DeviceControl& control = m_controls[static_cast<size_t>(index)];
    // Ends the second pass caused by a snap back. If 70 is refused while 50 is stored,
    // setValue(50) below enters Apply again with 50 and returns here.
    if (value == control.value) return;
    // An empty setter counts as a refusal.
    if (m_apply && m_apply(control.name, value)) {
        control.value = value;
        return;
    }
    m_sliders[static_cast<size_t>(index)]->setValue(control.value);
}

void CDeviceControlsDialog::RestoreDefaults() {
    // Each change passes through Apply, so one refused default does not stop the others.
    for (size_t i = 0; i < m_controls.size(); ++i) m_sliders[i]->setValue(m_controls[i].defaultValue);
}
