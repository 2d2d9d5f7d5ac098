#pragma once
// The request line and the user name as the access log shows them: every
// password and digest replaced by "***". Every line a response logs, live
// streams' included, passes through here first.
//
// What is hidden is read from where the request parser found the line's parts
// (CClientRequest::LineParts), never from the line read again, so the log
// hides what the server took, however the line was spelt and whatever the
// answer was:
// - the password of user information in the path, and a user name that holds
//   a "?" (the "@" stood in the query) from after its "?" on;
// - the query of an image, stream or WHEP path: the password parameter's value
//   only (nothing of a player address's query that holds only a size, its
//   login having come in a header); the query of any other path: all of it;
// - what the parser did not take as a method, a path or a version: a method
//   from its first character that no method name holds (a tab joining method
//   and path), a version from its first character past "HTTP/" and the
//   digits and dots, a version that does not begin with "HTTP/", and every
//   token after the version.
#include <string>

#include "ClientRequest.h"

std::string LoggedRequestLine(const CClientRequest& request);
// The user column: a user name from the path that holds a "?" is cut after
// it, since the rest is query text that may carry a password or digest.
std::string LoggedUserName(const CClientRequest& request);
