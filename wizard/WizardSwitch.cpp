/*
 * Maps the first argument to an action; an unknown word falls back to None, like no argument at
 * all.
 */
#include "WizardSwitch.h"

#include <algorithm>
#include <cctype>

WizardSwitch ParseWizardSwitch(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty() || (args[0][0] != '-' && args[0][0] != '/')) {
        return WizardSwitch::None;
    }
    // Just one leading character is cut off: "/Remove" matches as "remove", but "--remove" leaves
    // "-remove" and gives None.
    std::string name = args[0].substr(1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "t" || name == "test") return WizardSwitch::Test;
    if (name == "p" || name == "repair") return WizardSwitch::Repair;
    if (name == "m" || name == "r" || name == "remove") return WizardSwitch::Remove;
    if (name == "a" || name == "addremove") return WizardSwitch::AddRemove;
    return WizardSwitch::None;
}
