#pragma once
// The request line as the access log shows it: every password and digest
// the line may carry replaced by "***". Every line a response logs, live
// streams' included, passes through here first.
#include <string>

#include "ClientRequest.h"

std::string LoggedRequestLine(const CClientRequest& request);
// The request line with a password given as "user:password@" in the path
// replaced by "***".
std::string MaskPathPassword(const std::string& startLine);
