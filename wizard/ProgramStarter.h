#pragma once
// Starting the installer's programs the way a desktop "open" does: a program
// is run itself with the given arguments; any other existing file (a document,
// a folder) is handed to xdg-open, which cannot pass arguments on.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Starts path and returns the started process, or nothing when the path does
// not exist or the program cannot be run. Nothing is shown on failure.
std::optional<pid_t> OpenWithShell(const std::string& path, const std::vector<std::string>& args);

// Waits for the process to end, calling pump about every 10 ms meanwhile so
// that a window stays painted. Returns the raw wait status.
int WaitForExit(pid_t pid, const std::function<void()>& pump);

// True when the wait status is a normal exit with status 0.
bool ExitedSuccessfully(int waitStatus);
// How the process ended, as a sentence: its exit status or the signal.
std::string DescribeExit(int waitStatus);

// Replaces $NAME and ${NAME} by the environment variable's value; a variable
// that is not set keeps its reference as written.
std::string ExpandEnvironment(const std::string& text);
