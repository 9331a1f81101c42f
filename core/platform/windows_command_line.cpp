/*
 * Builds a command line that a Windows program splits back into the same arguments, and searches
 * for the file to start. The search touches no file system itself: the caller supplies the folders
 * and the isFile test. It first gathers the candidate folders in order of preference, then probes
 * them, and the first hit wins.
 */
#include "platform/windows_command_line.h"

namespace kelvo {

std::string QuoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is escaped, then the quote itself.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Backslashes before the closing quote must not escape it.
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) {
    line.push_back(' ');
    line += QuoteWindowsArgument(a);
  }
  return line;
}

namespace {

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

}  // namespace

std::optional<std::string> FindWindowsProgram(const std::string& name, const std::string& ownFolder,
                                              const std::string& pathVariable,
                                              const std::function<bool(const std::string&)>& isFile,
                                              const std::vector<std::string>& programFolders) {
  if (name.empty()) return std::nullopt;
  if (name.find_first_of("\\/:") != std::string::npos) {
    if (isFile(name)) return name;
    return std::nullopt;
  }
  const std::string file = name.find('.') == std::string::npos ? name + ".exe" : name;

  std::vector<std::string> folders;
  if (!ownFolder.empty()) folders.push_back(ownFolder);
  size_t start = 0;
  // Each round moves start past the separator, so "a;b" gives entries at 0 and 2 and stops at 4.
  // An empty variable yields one empty entry, which is skipped.
  while (start <= pathVariable.size()) {
    size_t end = pathVariable.find(';', start);
    if (end == std::string::npos) end = pathVariable.size();
    std::string entry = pathVariable.substr(start, end - start);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
      entry = entry.substr(1, entry.size() - 2);
    if (!entry.empty()) folders.push_back(entry);
    start = end + 1;
  }
  const size_t dot = file.rfind('.');
  // Only the last extension is cut: tool.v2.exe is looked for in a folder named tool.v2.
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  for (const std::string& programs : programFolders) {
    if (!programs.empty()) folders.push_back(JoinFolder(programs, stem));
  }
  for (const std::string& folder : folders) {
    const std::string candidate = JoinFolder(folder, file);
    if (isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace kelvo
