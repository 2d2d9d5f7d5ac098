/*
 * Gives the tests real files and scripts to work on and answers prompts without a user. A test
 * writes scripts and a data file into a TempFolder, lets the code under test run them, and then
 * reads back what each script recorded through RecordedArgs. RecordingPrompts keeps what it was
 * asked and replies from values the test set beforehand.
 */
#include "WizardTestKit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <fstream>
#include <sstream>

// QApplication keeps using argc and argv after its constructor, so they are static. The platform
// variable is read during construction and must be set before it.
QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "wizard_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmap-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_Path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // With an error code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(m_Path, ec);
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteRecordingProgram(const std::filesystem::path& path, const std::string& body) {
    const std::string record = path.string() + ".args";
    // The record is written under another name and then renamed, so a waiting test cannot read it
    // half finished.
    WriteTextFile(path, "#!/bin/sh\n" + body + "\nprintf '%s\\n' \"$@\" > '" + record +
                            ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::optional<std::vector<std::string>> RecordedArgs(const std::filesystem::path& program) {
    const std::filesystem::path record = program.string() + ".args";
    if (!std::filesystem::exists(record)) return std::nullopt;
    std::vector<std::string> args;
    std::istringstream lines(ReadTextFile(record));
    for (std::string line; std::getline(lines, line);) {
        // Without arguments printf still writes one newline. Skipping blank lines turns that into
        // an empty list, which differs from nullopt for no record.
        if (!line.empty()) args.push_back(line);
    }
    return args;
}

void WriteDataFile(const std::filesystem::path& folder, const std::string& setup,
                   const std::string& uninstaller, const std::string& appName) {
    WriteTextFile(folder / "quillmap.dat", "[quillmap]\nAppName=" + appName + "\nSourceEXE=" +
                                               setup + "\nquillmapE=" + uninstaller + "\n");
}

void RecordingPrompts::ShowError(QWidget* owner, const QString& text, const QString& caption) {
    // Recorded before the callback runs, so the callback can already inspect this box.
    boxes.push_back({true, owner, text, caption});
    if (whileBoxIsShown) whileBoxIsShown();
}

void RecordingPrompts::ShowInformation(QWidget* owner, const QString& text,
                                       const QString& caption) {
    boxes.push_back({false, owner, text, caption});
    if (whileBoxIsShown) whileBoxIsShown();
}

bool RecordingPrompts::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    questions.push_back({false, owner, text, caption});
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> RecordingPrompts::ChooseExecutable(const ChooserSetup& setup) {
    chooserRuns.push_back(setup);
    return chooserAnswer;
}
