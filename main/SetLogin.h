#pragma once
// `lookhaven --set-login USER`: the web login set without a window. The
// password comes from standard input (without echo on a terminal), never from
// the command line, and only its digest is stored.
#include <iostream>
#include <string>

#include "ServerOptions.h"

// Stores the login in the settings at `configPath`. Refused while the program
// runs, since its close would write the section over the new login. Reports to
// `out` / `err`; returns the process exit code.
int RunSetLogin(const std::string& user, const std::string& configPath, std::istream& in,
                bool inputIsTerminal, std::ostream& out, std::ostream& err,
                const PasswordDigestFn& digest);
