// The switch, the INI readers and the value rules of "quillmap.ini".
#include <gtest/gtest.h>

#include "FormSettings.h"
#include "IniFile.h"
#include "QtWizardPrompts.h"
#include "WizardSwitch.h"
#include "WizardTestKit.h"

// Rows show that the match ignores case and takes the whole word after one leading sign.
// "/repairs" is one letter too long and gives None, and in "--repair" the second dash counts as
// part of the word, so it gives None too. The short form of Repair is p, because "-r" already
// means Remove.
TEST(WizardSwitch, FirstArgumentWithDashOrSlashNamesTheSwitch) {
    const struct {
        std::vector<std::string> args;
        WizardSwitch expected;
    } cases[] = {
        {{}, WizardSwitch::None},
        {{""}, WizardSwitch::None},
        {{"/"}, WizardSwitch::None},
        {{"repair"}, WizardSwitch::None},  // neither "-" nor "/"
        {{"/REPAIR"}, WizardSwitch::Repair},
        {{"-p"}, WizardSwitch::Repair},
        {{"/P"}, WizardSwitch::Repair},
        {{"/t"}, WizardSwitch::Test},
        {{"-Test"}, WizardSwitch::Test},
        {{"/m"}, WizardSwitch::Remove},
        {{"-r"}, WizardSwitch::Remove},
        {{"/remove"}, WizardSwitch::Remove},
        {{"/a"}, WizardSwitch::AddRemove},
        {{"-AddRemove"}, WizardSwitch::AddRemove},
        {{"/repairs"}, WizardSwitch::None},
        {{"--repair"}, WizardSwitch::None},
        {{"x", "/repair"}, WizardSwitch::None},  // only the first argument counts
        {{"/a", "/repair"}, WizardSwitch::AddRemove},
    };
    // The failure text names the row by its first argument. The empty list has no args[0], so it
    // is tested for first and printed as "(none)".
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWizardSwitch(c.args), c.expected)
            << (c.args.empty() ? std::string("(none)") : c.args[0]);
    }
}

// Blanks and tabs around the value are dropped and case is ignored, but what remains must equal
// one of the three words. So " YES " is true, while "y" and "yes please" are false. A number other
// than 1 is not true either, as "2" shows.
TEST(IniValues, YesNoIsTrueOnlyForTrueYesOrOne) {
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"yes", true},   {" YES ", true},       {"True", true}, {"1", true},
                 {"\t1\t", true}, {"no", false},         {"0", false},   {"", false},
                 {"y", false},    {"yes please", false}, {"2", false}};
    // The quotes in the failure text make an empty value or surrounding blanks visible.
    for (const auto& c : cases) EXPECT_EQ(IsYes(c.value), c.expected) << '"' << c.value << '"';
}

// Order and position do not matter, so "bi" and "ib" give the same style. Characters other than
// the four style letters are passed over without spoiling the rest: "xbx" is plain bold. Capitals
// count as such characters, so "BI" sets nothing.
TEST(IniValues, FontStyleLettersCountAnywhereAndOnlyInLowerCase) {
    const struct {
        const char* letters;
        FontStyle expected;
    } cases[] = {
        {"", {false, false, false, false}},   {"b", {true, false, false, false}},
        {"bi", {true, true, false, false}},   {"ib", {true, true, false, false}},
        {"usbi", {true, true, true, true}},   {"BI", {false, false, false, false}},
        {"xbx", {true, false, false, false}}, {"s", {false, false, false, true}},
    };
    for (const auto& c : cases) {
        const FontStyle style = ParseFontStyle(c.letters);
        EXPECT_EQ(style.bold, c.expected.bold) << c.letters;
        EXPECT_EQ(style.italic, c.expected.italic) << c.letters;
        EXPECT_EQ(style.underline, c.expected.underline) << c.letters;
        EXPECT_EQ(style.strikeOut, c.expected.strikeOut) << c.letters;
    }
}

// Two sequences are replaced: "%s" by the name, as often as it occurs, and "%%" by a single
// percent sign. A printf-style call would look for arguments to match "%d", "%n" and "%x", but
// here they come back as they were, and so does a lone percent sign at the end.
TEST(IniValues, WelcomeTextsTakeTheApplicationNameWithoutBeingAFormat) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Welcome to the %s maintenance program", "Welcome to the Lookhaven maintenance program"},
        {"%s and %s", "Lookhaven and Lookhaven"},
        {"100%% sure", "100% sure"},
        {"%d %n %x %", "%d %n %x %"},  // nothing else is interpreted
        {"no name", "no name"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatWithAppName(c.text, "Lookhaven"), c.expected);
}

// The input alternates description and pattern, separated by "|", and Qt wants the filters joined
// by ";;". "*.*" turns into "*", since in Qt the former misses names without a dot. A description
// that already shows its pattern does not get it twice, while "Programs" has its patterns
// appended, with ";" changed to a blank. A description without a pattern yields no filter.
TEST(IniValues, ChooserFilterPairsBecomeQtFilters) {
    const struct {
        const char* pairs;
        const char* expected;
    } cases[] = {
        {"Setup Files (*.exe)|*.exe|All Files (*.*)|*.*", "Setup Files (*.exe);;All Files (*)"},
        {"Programs|uninstall*;setup*", "Programs (uninstall* setup*)"},
        {"", ""},
        {"Lonely description", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToQtFileFilter(c.pairs), QString(c.expected)) << c.pairs;
}

// The folder is new and empty, so each value below comes from the reader's own defaults, and
// changing a default means changing it here too. The welcome texts still hold "%s" at this stage,
// because putting in the application name is a separate step done by FormatWithAppName.
TEST(FormSettingsFile, MissingFileGivesEveryDefault) {
    TempFolder folder;
    const FormSettings s = ReadFormSettings(folder / "quillmap.ini");
    EXPECT_EQ(s.caption, "InnoSetup Wizard...");
    EXPECT_EQ(s.addRemoveRadio, "&Add/Remove components");
    EXPECT_EQ(s.removeRadio, "&Remove the application");
    EXPECT_EQ(s.repairRadio, "Re&pair the application");
    EXPECT_EQ(s.cancelButton, "&Cancel");
    EXPECT_EQ(s.nextButton, "&Next >");
    EXPECT_EQ(s.welcomeTitle, "Welcome to the %s maintenance program");
    EXPECT_EQ(s.welcomeMessage,
              "Welcome to the %s maintenance program. This program lets you modify the current "
              "installation. Please choose one of the options below:");
    EXPECT_EQ(s.pleaseWaitMessage, "Please wait while the program is being repaired...");
    EXPECT_EQ(s.successTitle, "Success");
    EXPECT_EQ(s.repairSuccessMessage,
              "The repair was successful! You may have to restart your computer for changes to "
              "take effect.");
    // The rows refer to the fonts inside s instead of copying them, so s has to outlive this
    // table.
    const struct {
        const FontSpec& font;
        const char* style;
        int size;
        const char* face;
    } fonts[] = {{s.controlsFont, "", 8, "MS Shell Dlg"},
                 {s.messageFont, "", 8, "MS Shell Dlg"},
                 {s.titleFont, "b", 12, "Verdana"},
                 {s.radioFont, "", 8, "Tahoma"}};
    for (const auto& f : fonts) {
        EXPECT_EQ(f.font.style, f.style);
        EXPECT_EQ(f.font.size, f.size);
        EXPECT_EQ(f.font.face, f.face);
    }
    EXPECT_EQ(s.wizardImageFile, "<default>");
    EXPECT_FALSE(s.wizardImageStretch);
    EXPECT_TRUE(s.wizardImageCenter);
    EXPECT_FALSE(s.wizardImageTransparent);
    EXPECT_TRUE(s.repairVisible && s.removeVisible && s.addRemoveVisible);
    EXPECT_EQ(s.errorTitle, "Error");
    EXPECT_EQ(s.uninstallerError,
              "The uninstaller EXE cannot be found! Please select the appropriate file or cancel "
              "the program.");
    EXPECT_EQ(s.selectExecutableFilter, "Setup Files (*.exe)|*.exe|All Files (*.*)|*.*");
    EXPECT_EQ(s.selectExecutableCaption, "Select Executable...");
}

// One file mixes valid, odd and absent entries to show that each key is judged by itself. Section
// and key names match in any case, as "[FRMMAIN]" and "caption" do. Blanks around an unquoted
// value are cut, giving "My Setup", while quotes are removed but keep the blanks inside them,
// giving "  Go  ".
TEST(FormSettingsFile, KeysAreFoundWithoutRegardToCaseAndBadNumbersFallBack) {
    TempFolder folder;
    WriteTextFile(folder / "quillmap.ini",
                  "; comment\n[FRMMAIN]\ncaption = My Setup \nNextButton=\"  Go  \"\n"
                  "[Fonts]\nTitleFontSize=abc\nRadioFontSize=11\nMessageFontStyle=\n"
                  "[Visibility]\nRepairVisible=No\n[Images]\nWizardImageCenter=0\n");
    const FormSettings s = ReadFormSettings(folder / "quillmap.ini");
    EXPECT_EQ(s.caption, "My Setup");
    EXPECT_EQ(s.nextButton, "  Go  ");
    // "abc" is not a number, so the title keeps its default of 12, while the valid 11 replaces the
    // radio font's default of 8.
    EXPECT_EQ(s.titleFont.size, 12);
    EXPECT_EQ(s.radioFont.size, 11);
    EXPECT_EQ(s.messageFont.style, "");
    EXPECT_FALSE(s.repairVisible);
    EXPECT_FALSE(s.wizardImageCenter);
    // The section exists but lacks this key, so the default applies to the key alone.
    EXPECT_EQ(s.cancelButton, "&Cancel");
}

// The file starts with two sections, and the writes touch only one of them. AppName and the whole
// of "[other]" are never written here, so finding them afterwards proves that Save puts back what
// was loaded.
TEST(IniFileWrite, SavingKeepsWhatTheFileHeldAndAddsNewKeys) {
    TempFolder folder;
    const auto path = folder / "quillmap.dat";
    WriteTextFile(path, "[quillmap]\nAppName=Lookhaven\nSourceEXE=/old/setup\n[other]\nx=1\n");
    {
        IniFile data(path);
        // This key exists already and must be replaced, whereas the next one is new to its
        // section.
        data.WriteString("quillmap", "SourceEXE", "/new/setup");
        data.WriteString("quillmap", "quillmapE", "/new/uninstall");
        // An ASSERT ends the test here on failure, as the checks below would otherwise just read
        // the old file.
        ASSERT_TRUE(data.Save());
    }
    // A second object reads the file anew after the first is gone, so the checks see what reached
    // the disk and not values held in memory.
    const IniFile again(path);
    EXPECT_EQ(again.ReadString("quillmap", "AppName", ""), "Lookhaven");
    EXPECT_EQ(again.ReadString("quillmap", "SourceEXE", ""), "/new/setup");
    EXPECT_EQ(again.ReadString("quillmap", "quillmapE", ""), "/new/uninstall");
    EXPECT_EQ(again.ReadString("other", "x", ""), "1");
}

// Naming a file in a missing folder is no error when the object is made or given a value. It shows
// only in Save, which reports it by returning false and does not create the folder.
TEST(IniFileWrite, SaveIntoAMissingFolderFails) {
    TempFolder folder;
    IniFile data(folder / "no-such-folder" / "quillmap.dat");
    data.WriteString("quillmap", "SourceEXE", "/x");
    EXPECT_FALSE(data.Save());
}
