#pragma once
// What "quillmap.ini" says about the wizard's looks and texts, each key with
// its default. The file is only read.
#include <filesystem>
#include <string>

struct FontSpec {
    std::string style;  // letters: b bold, i italic, u underline, s strike-out
    int size = 8;       // points
    std::string face;
};

struct FontStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

struct FormSettings {
    // frmMain
    std::string caption;
    std::string addRemoveRadio;
    std::string removeRadio;
    std::string repairRadio;
    std::string cancelButton;
    std::string nextButton;
    // Messages; the two welcome texts are templates with %s for the application name
    std::string welcomeTitle;
    std::string welcomeMessage;
    std::string pleaseWaitMessage;
    std::string successTitle;
    std::string repairSuccessMessage;
    std::string repairFailedMessage;
    // Remove and add/remove ask first and report what was done; %s is the
    // application name, the folder follows on a line of its own.
    std::string removeQuestion;
    std::string removeSettingsQuestion;
    std::string removeDoneMessage;
    std::string removeFailedMessage;
    std::string settingsKeptMessage;
    std::string settingsRemovedMessage;
    std::string addRemoveQuestion;
    std::string addRemoveDoneMessage;
    std::string addRemoveFailedMessage;
    // Fonts
    FontSpec controlsFont;
    FontSpec messageFont;
    FontSpec titleFont;
    FontSpec radioFont;
    // Images
    std::string wizardImageFile;
    bool wizardImageStretch = false;
    bool wizardImageCenter = true;
    bool wizardImageTransparent = false;
    // Visibility
    bool repairVisible = true;
    bool removeVisible = true;
    bool addRemoveVisible = true;
    // Errors
    std::string errorTitle;
    std::string uninstallerError;
    std::string selectExecutableFilter;
    std::string selectExecutableCaption;
};

// Reads the file; missing keys (or a missing file) give the defaults.
FormSettings ReadFormSettings(const std::filesystem::path& iniPath);

// True when the value, trimmed and in lower case, is "true", "yes" or "1".
bool IsYes(const std::string& value);

// Each letter counts wherever it occurs; upper-case letters do not count.
FontStyle ParseFontStyle(const std::string& letters);

// Puts the application name in place of every "%s" and a single "%" in place
// of "%%"; anything else is kept as written. The text comes from a file the
// user may edit, so it is never used as a printf format.
std::string FormatWithAppName(const std::string& text, const std::string& appName);
