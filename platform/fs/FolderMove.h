#pragma once
// The moves of the served root folder: its whole content is copied first and
// the old folder deleted only once the copy is complete, so that a failed copy
// loses nothing.
#include <string>

// Copies every file and sub-folder of `from` into `to`, creating `to` and the
// folders below it as needed and replacing files of the same name. A missing
// `from` has nothing to copy. False when `to` cannot be made or anything could
// not be copied; what was copied stays.
bool CopyFolderContents(const std::string& from, const std::string& to);

// Deletes `folder` with everything in it, without asking. When the process's
// current folder lies inside it, the current folder first moves up until it is
// outside. False when something could not be deleted.
bool RemoveFolderTree(const std::string& folder);

// True when `inner` is `outer` or lies below it, comparing the folders the
// paths name (".." and links resolved as far as the paths exist).
bool IsSameOrInside(const std::string& inner, const std::string& outer);
