// Files and folders by name: copying, testing for a file, the current
// directory, wildcard matching, listing a folder and the file requester.
//
// Names go through the host path rules (host_paths.h), never through the
// packed media lookup. Nothing here records an error: failures answer 0,
// leave things as they were, or answer "NO_FILE".
//
// Wildcards: '*' matches any run of characters ('.' and the empty run
// included), '?' any one character except '.', letters match without regard
// to case.
//
// Relies on host_paths.h, EngineString, EngineArray and the binding's file
// requester (binding.h).
#pragma once

#include "engine_array.h"
#include "engine_string.h"

// Copies the source file to the target. A missing source leaves the target
// untouched; a copy that fails part way removes the partial target; copying
// a file onto itself leaves it as it is.
void CopyFileByName(const EngineString& source, const EngineString& target);
// 1 when the name is a regular file that can be opened for reading.
double FileExists(const EngineString& name);
// The current directory with '/' separators, always ending in "/".
EngineString QueryCurrentDirectory();
// 1 when the current directory was changed to the path, else 0.
double ChangeCurrentDirectory(const EngineString& path);
double MatchWildcard(const EngineString& pattern, const EngineString& name);
bool MatchWildcard(const char* pattern, const char* name);
// Fills the array with the current directory's folders ("." and ".."
// included), then its files that match the pattern, each in the order the
// system lists them; returns files + 65536 x folders.
double ListDirectory(const EngineString& pattern, EngineArray<EngineString>& names);
// The open (mode not 0) or save (mode 0) dialog with the filter's
// "description|pattern" pairs; the chosen path with '/' separators, or
// "NO_FILE". The current directory is the same afterwards.
EngineString ShowFileRequester(double mode, const EngineString& filter);
