// How a program and its arguments become one Windows command line, and where
// a program named without a folder is found. Plain text work, built on every
// platform so that it is tested everywhere; the Win32 program runner uses it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// One argument quoted so that the C runtime's command-line parser (and
// CommandLineToArgvW) reads it back unchanged: left bare when it is not empty
// and holds no blank, tab, line break or double quote; otherwise in double
// quotes, with a double quote written as \" and the backslashes before a
// double quote (or before the closing one) doubled.
std::string QuoteWindowsArgument(const std::string& argument);

// The command line for CreateProcess: the program in double quotes (the
// parser takes the first word verbatim up to the next double quote, and a
// Windows path holds none), then each argument quoted, one blank apart.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args);

// The file to start for `name`. A name with a folder (a '\', '/' or ':' in it)
// is taken as it is; otherwise it is looked for beside the running program
// (ownFolder) first, then in the folders of pathVariable in their order
// (';'-separated, an entry may be in double quotes, empty entries are
// skipped), last in the program's usual install folders: a folder named
// after the program (without ".exe") in each of `programFolders` (the
// system's Program Files folders), as GPSBabel's installer makes
// C:\Program Files\GPSBabel. ".exe" is added to a name whose last part has
// no extension. nullopt when isFile accepts no candidate.
std::optional<std::string> FindWindowsProgram(const std::string& name, const std::string& ownFolder,
                                              const std::string& pathVariable,
                                              const std::function<bool(const std::string&)>& isFile,
                                              const std::vector<std::string>& programFolders = {});

}  // namespace kelvo
