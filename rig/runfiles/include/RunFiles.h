// The temporary files and folders of a run, named so that a later run can
// tell whose they are and whether their maker is still alive:
//   tessary-KIND-PID-START-N.tmp
// PID is the maker's process id, START its creation time (a FILETIME, 16 hex
// digits; a process id is used again once its process has ended, the pair
// is not), N tells one file of the run from another. A run killed or crashed
// leaves its files behind; the next run in that folder removes them.
#pragma once

#include <optional>
#include <string>

#include "Owners.h"

namespace rig {

// Whose temporary file a name is.
struct RunMark {
    unsigned long processId = 0;
    unsigned long long started = 0;  // the process's creation time, as a FILETIME
};

// This process's mark.
RunMark ThisRun();
// The mark in `name` (a file name without its folder), when it is one of
// these names.
std::optional<RunMark> RunMarkOf(const std::wstring& name);
// Whether the process that made a file of `mark` still runs: true as well
// when the system will not say (another user's process, say).
bool RunAlive(const RunMark& mark);

// A new, empty file of this run's in `folder` (with or without its final
// backslash), open for reading and writing and shared for anything, its
// full name in `path`; none, with the thread's last error, when it cannot
// be made. `kind` is a short lower-case word for what it holds.
UniqueFileHandle MakeRunFile(const std::wstring& folder, const wchar_t* kind, std::wstring& path);
// A new, empty folder of this run's in `folder`: its full name, or empty
// with the thread's last error.
std::wstring MakeRunFolder(const std::wstring& folder, const wchar_t* kind);

// Removes, from `folder`, the files of runs that are no longer alive, and
// their folders with the files directly in them. Any other name, and a file
// some program still holds, is left.
void RemoveDeadRunsFiles(const std::wstring& folder);
// The same for this run's own, for a run that must end at once, without its
// owners' destructors (a file it holds open, shared for deletion, goes when
// the process ends).
void RemoveThisRunsFiles(const std::wstring& folder);

// The system's folder for temporary files, with its final backslash; empty
// when the system names none.
std::wstring TempFolder();

}  // namespace rig
