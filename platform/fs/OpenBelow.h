#pragma once
// Opening a path below a folder without ever leaving the folder: what the
// served files need when the process may read everything on the machine.
#include <string>

// Opens `below`, a path relative to `folder` ("" is the folder itself), with
// the open(2) flags given. Links are followed while they stay inside the
// folder, absolute ones included; a link or a ".." that leads out fails with
// errno EXDEV wherever in the path it sits. -1 with errno set on failure.
int OpenBelow(const std::string& folder, const std::string& below, int flags);

// `below` and a name in it joined into one path below the same folder.
std::string JoinBelow(const std::string& below, const std::string& name);
