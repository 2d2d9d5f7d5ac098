/*
 * Turns the wizard's INI file into a FormSettings value, giving each key its own default, and
 * holds the small text helpers that interpret such values. ReadFormSettings makes one pass over an
 * IniFile and copies everything out, so later changes to the file are not noticed. Style letters
 * and name templates stay raw text here; ParseFontStyle and FormatWithAppName are applied when the
 * window is filled.
 */
#include "FormSettings.h"

#include <algorithm>
#include <cctype>

#include "IniFile.h"

namespace {

// Joins the prefix to three fixed endings, so "Title" reads TitleFontStyle, TitleFontSize and
// TitleFontName. Each part falls back by itself: a file with only TitleFontSize=10 still gets the
// default style and face.
FontSpec ReadFont(const IniFile& ini, const std::string& prefix, const FontSpec& def) {
    FontSpec font;
    font.style = ini.ReadString("Fonts", (prefix + "FontStyle").c_str(), def.style);
    font.size = ini.ReadInteger("Fonts", (prefix + "FontSize").c_str(), def.size);
    font.face = ini.ReadString("Fonts", (prefix + "FontName").c_str(), def.face);
    return font;
}

// The default is text too and goes through IsYes like a value from the file. It applies only when
// the key is missing: an empty or unknown value such as "on" counts as no, even where the default
// is "yes".
bool ReadYesNo(const IniFile& ini, const char* section, const char* key, const char* def) {
    return IsYes(ini.ReadString(section, key, def));
}

}  // namespace

FormSettings ReadFormSettings(const std::filesystem::path& iniPath) {
    const IniFile ini(iniPath);
    FormSettings s;
    s.caption = ini.ReadString("frmMain", "Caption", "InnoSetup Wizard...");
    // In the radio and button texts "&" marks the letter Qt uses as the keyboard shortcut, so
    // "Re&pair" answers to Alt+P. The default letters A, R, P, C and N are all different.
    s.addRemoveRadio = ini.ReadString("frmMain", "AddRemoveRadio", "&Add/Remove components");
    s.removeRadio = ini.ReadString("frmMain", "RemoveRadio", "&Remove the application");
    s.repairRadio = ini.ReadString("frmMain", "RepairRadio", "Re&pair the application");
    s.cancelButton = ini.ReadString("frmMain", "CancelButton", "&Cancel");
    s.nextButton = ini.ReadString("frmMain", "NextButton", "&Next >");

    s.welcomeTitle =
        ini.ReadString("Messages", "WelcomeTitle", "Welcome to the %s maintenance program");
    s.welcomeMessage = ini.ReadString(
        "Messages", "WelcomeMessage",
        "Welcome to the %s maintenance program. This program lets you modify the current "
        "installation. Please choose one of the options below:");
    // This text is shown without FormatWithAppName, so a "%s" written here would appear as it
    // stands.
    s.pleaseWaitMessage = ini.ReadString("Messages", "PleaseWaitMessage",
                                         "Please wait while the program is being repaired...");
    s.successTitle = ini.ReadString("Messages", "SuccessTitle", "Success");
    s.repairSuccessMessage = ini.ReadString(
        "Messages", "RepairSuccessMessage",
        "The repair was successful! You may have to restart your computer for changes to take "
        "effect.");
    s.repairFailedMessage =
        ini.ReadString("Messages", "RepairFailedMessage", "The repair was not successful.");
    s.removeQuestion = ini.ReadString("Messages", "RemoveQuestion", "Remove %s from this folder?");
    s.removeSettingsQuestion =
        ini.ReadString("Messages", "RemoveSettingsQuestion",
                       "Remove your settings, the activity log and the files you changed "
                       "(web server settings, pages) as well? Choose No to keep them for a "
                       "later install.");
    s.removeDoneMessage =
        ini.ReadString("Messages", "RemoveDoneMessage", "%s was removed from this folder.");
    s.removeFailedMessage =
        ini.ReadString("Messages", "RemoveFailedMessage", "%s could not be removed completely.");
    s.settingsKeptMessage =
        ini.ReadString("Messages", "SettingsKeptMessage",
                       "Your settings, the activity log and the files you changed were kept.");
    s.settingsRemovedMessage =
        ini.ReadString("Messages", "SettingsRemovedMessage",
                       "Your settings, the activity log and the files you changed were removed.");
    s.addRemoveQuestion =
        ini.ReadString("Messages", "AddRemoveQuestion",
                       "Put the program files of %s back in place in this folder? Program files "
                       "that were changed are replaced; your settings are kept.");
    s.addRemoveDoneMessage = ini.ReadString("Messages", "AddRemoveDoneMessage",
                                            "The program files of %s are in place in this folder.");
    s.addRemoveFailedMessage =
        ini.ReadString("Messages", "AddRemoveFailedMessage",
                       "The program files of %s could not all be put in place.");

    s.controlsFont = ReadFont(ini, "Controls", {"", 8, "MS Shell Dlg"});
    s.messageFont = ReadFont(ini, "Message", {"", 8, "MS Shell Dlg"});
    s.titleFont = ReadFont(ini, "Title", {"b", 12, "Verdana"});
    s.radioFont = ReadFont(ini, "Radio", {"", 8, "Tahoma"});

    // "<default>" gets no special test in LoadPicture: it is looked up like a file name, and when
    // no such file is found the built-in picture stays.
    s.wizardImageFile = ini.ReadString("Images", "WizardImageFile", "<default>");
    s.wizardImageStretch = ReadYesNo(ini, "Images", "WizardImageStretch", "no");
    s.wizardImageCenter = ReadYesNo(ini, "Images", "WizardImageCenter", "yes");
    s.wizardImageTransparent = ReadYesNo(ini, "Images", "WizardImageTransparent", "no");

    s.repairVisible = ReadYesNo(ini, "Visibility", "RepairVisible", "yes");
    s.removeVisible = ReadYesNo(ini, "Visibility", "RemoveVisible", "yes");
    s.addRemoveVisible = ReadYesNo(ini, "Visibility", "AddRemoveVisible", "yes");

    s.errorTitle = ini.ReadString("Errors", "ErrorTitle", "Error");
    s.uninstallerError = ini.ReadString(
        "Errors", "quillmapEError",
        "The uninstaller EXE cannot be found! Please select the appropriate file or cancel the "
        "program.");
    // Labels and patterns alternate between the bars, two pairs in this default. Qt's own file
    // dialogs expect filters parted by ";;", so the text needs converting before it is given to
    // one.
    s.selectExecutableFilter = ini.ReadString("Errors", "SelectExecutableFilter",
                                              "Setup Files (*.exe)|*.exe|All Files (*.*)|*.*");
    s.selectExecutableCaption =
        ini.ReadString("Errors", "SelectExecutableCaption", "Select Executable...");
    return s;
}

bool IsYes(const std::string& value) {
    // The parameter is unsigned because std::isspace is undefined for negative char values, which
    // bytes outside ASCII can be.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    auto first = std::find_if(value.begin(), value.end(), notSpace);
    // base() points one past the last character that is not a space: "  Yes " gives the range 2 to
    // 5. For blank text first is the end and last the beginning, so the test below yields an empty
    // word and the answer is no.
    auto last = std::find_if(value.rbegin(), value.rend(), notSpace).base();
    std::string word = first < last ? std::string(first, last) : std::string();
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word == "true" || word == "yes" || word == "1";
}

FontStyle ParseFontStyle(const std::string& letters) {
    const auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    // The values are matched to FontStyle's fields by position, so this order must follow the
    // struct. "bi" gives bold and italic.
    return FontStyle{has('b'), has('i'), has('u'), has('s')};
}

// Scans once from left to right and takes each pair as a whole, so "%%s" becomes "%s" and not the
// name. The name goes straight to the output and is not scanned again, even if it contains "%s"
// itself. A lone "%" at the end is kept.
std::string FormatWithAppName(const std::string& text, const std::string& appName) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
            out += text[i + 1] == 's' ? appName : "%";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
