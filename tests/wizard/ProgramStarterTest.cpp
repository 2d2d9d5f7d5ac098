// Starting programs and documents, waiting for them, and environment references.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "ProgramStarter.h"
#include "WizardTestKit.h"

namespace {

// Sets a variable for one scope and puts the former state back, telling a variable that was unset
// from one that was empty. The name is kept as a pointer, so it must outlive the object; the
// literals used here do.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_Name(name) {
        // The old value is copied before setenv, which may invalidate what getenv returned.
        if (const char* old = getenv(name)) m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_Old) {
            setenv(m_Name, m_Old->c_str(), 1);
        } else {
            unsetenv(m_Name);
        }
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

}  // namespace

TEST(ProgramStarter, AProgramRunsItselfWithItsArguments) {
    TempFolder folder;
    const auto program = folder / "setup";
    WriteRecordingProgram(program, "exit 3");
    std::optional<pid_t> pid = OpenWithShell(program.string(), {"/verysilent", "a b"});
    ASSERT_TRUE(pid);
    int pumps = 0;
    const int status = WaitForExit(*pid, [&] { ++pumps; });
    // The script ends before recording, so only its exit status tells.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    // The delay gives the wait time for more than one pump.
    WriteRecordingProgram(program, "sleep 0.1");
    pid = OpenWithShell(program.string(), {"/verysilent", "a b"});
    ASSERT_TRUE(pid);
    pumps = 0;
    WaitForExit(*pid, [&] { ++pumps; });
    EXPECT_GT(pumps, 1) << "the wait must keep calling the pump";
    // The argument with a space has to arrive as one entry.
    EXPECT_EQ(RecordedArgs(program), (std::vector<std::string>{"/verysilent", "a b"}));
}

TEST(ProgramStarter, WhatCannotBeStartedGivesNothing) {
    TempFolder folder;
    WriteTextFile(folder / "broken", "#!/no/such/interpreter\n");
    // The file exists and may be executed, so the failure comes from the missing interpreter when
    // it is started.
    std::filesystem::permissions(folder / "broken", std::filesystem::perms::owner_all);
    const std::string cases[] = {"", (folder / "missing").string(), (folder / "broken").string()};
    for (const std::string& path : cases) EXPECT_FALSE(OpenWithShell(path, {})) << path;
}

TEST(ProgramStarter, ADocumentGoesToXdgOpenWithoutTheArguments) {
    TempFolder folder;
    const auto bin = folder / "bin";
    std::filesystem::create_directory(bin);
    WriteRecordingProgram(bin / "xdg-open");
    // The recording xdg-open comes first in the search path; the system folders stay for the
    // commands its script runs.
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    const auto document = folder / "readme.txt";
    WriteTextFile(document, "not a program");

    std::optional<pid_t> pid = OpenWithShell(document.string(), {"/verysilent"});
    ASSERT_TRUE(pid);
    WaitForExit(*pid, {});
    EXPECT_EQ(RecordedArgs(bin / "xdg-open"), (std::vector<std::string>{document.string()}));
}

TEST(ProgramStarter, EnvironmentReferencesExpandWhenTheVariableIsSet) {
    ScopedEnv home("QM_TEST_HOME", "/home/q");
    // A value from the caller's environment would spoil the unset cases.
    unsetenv("QM_TEST_UNSET");
    // Braces end the name, so "${QM_TEST_HOME}x" gives "/home/qx". An unset variable, an unclosed
    // brace, a lone dollar and a name starting with a digit leave the text as it was.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$QM_TEST_HOME/setup", "/home/q/setup"},
        {"${QM_TEST_HOME}x/setup", "/home/qx/setup"},
        {"$QM_TEST_UNSET/setup", "$QM_TEST_UNSET/setup"},
        {"${QM_TEST_UNSET}/setup", "${QM_TEST_UNSET}/setup"},
        {"${QM_TEST_HOME", "${QM_TEST_HOME"},
        {"a$", "a$"},
        {"$1/x", "$1/x"},
        {"/plain/path", "/plain/path"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandEnvironment(c.text), c.expected) << c.text;
}
