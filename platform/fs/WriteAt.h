#pragma once
// Writing a piece of an open file at a place of its own, so that several
// threads can each write the piece whose place they were given at once. The
// file's own position is neither used nor moved.
#include <cstddef>
#include <cstdio>

// Writes all `length` bytes at `offset`; false when the system wrote fewer.
bool WriteFileAt(std::FILE* file, const char* data, std::size_t length, long offset);
