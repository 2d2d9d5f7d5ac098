#pragma once
// The wizard's one command-line switch.
#include <string>
#include <vector>

enum class WizardSwitch {
    None,       // show the window
    Test,       // "t", "test": the window without reading "quillmap.dat"
    Repair,     // "p", "repair"
    Remove,     // "m", "r", "remove"
    AddRemove,  // "a", "addremove"
};

// args are the arguments after the program name. Only the first counts, and
// only when it begins with "-" or "/"; the rest of it is compared in lower case.
WizardSwitch ParseWizardSwitch(const std::vector<std::string>& args);
