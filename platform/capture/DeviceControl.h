#pragma once
// One adjustable control of a capture device (brightness, contrast, ...).
#include <functional>
#include <string>

struct DeviceControl {
    std::string name;  // as shown to the user, e.g. "Brightness"
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
};

// Applies one control's new value to the device at once; false when the device
// refused it.
using DeviceControlSetter = std::function<bool(const std::string& name, int value)>;
