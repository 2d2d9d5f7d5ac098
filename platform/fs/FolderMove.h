#pragma once
// The moves of the served root folder: its whole content is copied first and
// the old folder emptied only once the copy is complete, so that a failed copy
// loses nothing. A move never replaces a file in the new folder and never
// deletes anything from the old one that it did not copy.
#include <string>
#include <vector>

// What a copy made, as paths relative to the folder copied from.
struct FolderCopy {
    std::vector<std::string> files;    // files and links, in copy order
    std::vector<std::string> folders;  // sub-folders, parents first
};

// The names below `from` that `to` already holds, so that copying would
// replace them: a file of the same name, or anything that is not a folder
// where a folder would go. Folders present in both merge and are not listed.
std::vector<std::string> NamesAlreadyIn(const std::string& from, const std::string& to);

// Copies every file and sub-folder of `from` into `to`, creating `to` and the
// folders below it as needed; an existing file is never replaced. A missing
// `from` has nothing to copy. False when `to` cannot be made or anything could
// not be copied; what was copied stays, and `copied` lists it.
bool CopyFolderContents(const std::string& from, const std::string& to, FolderCopy& copied);

// Deletes what a copy took from `folder`: its files, then each of its folders
// that is left empty, then `folder` itself when empty. Anything that appeared
// there meanwhile stays. When the process's current folder lies inside a
// folder that goes, the current folder first moves up until it is outside.
void RemoveCopied(const std::string& folder, const FolderCopy& copied);

// True when `inner` is `outer` or lies below it, comparing the folders the
// paths name (".." and links resolved as far as the paths exist).
bool IsSameOrInside(const std::string& inner, const std::string& outer);
