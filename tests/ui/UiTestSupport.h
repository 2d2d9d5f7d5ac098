#pragma once
// Helpers for the window tests: resource items from the source tree, and
// waiting on the event loop without sleeping longer than needed.
#include <functional>
#include <string>

#include "Resources.h"

// Makes item (kind, number) the file resources/items/<path> of the source tree.
void UseSourceResource(ResourceKind kind, int number, const std::string& path);
// Makes item (kind, number) these bytes.
void UseResourceBytes(ResourceKind kind, int number, const std::string& bytes);

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 3000);
