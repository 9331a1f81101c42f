/*
 * Puts the outcome of a download into one line of figures and builds the shell command that
 * resumes a download, quoting its words so that they can be pasted back.
 */
#include "cli/download_report.h"

#include <cstdio>
#include <optional>

#include "trackdata/sbp_record.h"
#include "trackdata/track_stats.h"

namespace kelvo::cli {
namespace {

// A word as a POSIX shell reads it back: quoted when it holds anything but
// plain characters.
std::string ShellWord(const std::string& word) {
  // An empty word is not plain: it has to become '' or the argument would vanish from the command.
  bool plain = !word.empty();
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+' || c == ',';
    if (!ok) plain = false;
  }
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the quoting is closed, \' added and
  // the quoting reopened: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string DownloadReportLine(const std::vector<uint8_t>& bytes, uint32_t transferred, uint32_t ms,
                               unsigned retries) {
  const SbpRecordView records = SbpFileRecords(bytes.data(), bytes.size());
  std::optional<int64_t> first, last;
  for (const SbpRecord r : records) {
    const std::optional<int64_t> t = RecordUtcMs(r);
    // Records without a valid time count as points but not towards the time span, which runs from
    // the first to the last valid time in file order.
    if (!t) continue;
    if (!first) first = t;
    last = t;
  }
  std::string line = std::to_string(records.size()) + (records.size() == 1 ? " point, " : " points, ");
  if (first) {
    line += UtcText(*first) + " to " + UtcText(*last) + " UTC, ";
  } else {
    line += "no valid time, ";
  }
  char figures[160];
  // Also keeps a time of 0 ms out of the division below. From there on, 102400 bytes in 2000 ms
  // give 50.0 KB/s.
  if (ms < 100) {
    std::snprintf(figures, sizeof figures, "%u bytes in under 0.1 s (too short for a rate), ", transferred);
  } else {
    std::snprintf(figures, sizeof figures, "%u bytes in %.1f s (%.1f KB/s), ", transferred, ms / 1000.0,
                  transferred / 1024.0 / (ms / 1000.0));
  }
  line += figures;
  line += std::to_string(retries) + (retries == 1 ? " retry" : " retries");
  return line;
}

std::string ResumeCommand(const std::string& port, long baud, const std::string& file,
                          const std::string& blockKb) {
  std::string command = "kelvo";
  if (!port.empty()) command += " --port " + ShellWord(port);
  // 460800 is the default in GlobalOptions, so it can be left out.
  if (baud != 460800) command += " --baud " + std::to_string(baud);
  command += " download -o " + ShellWord(file) + " --resume";
  if (!blockKb.empty()) command += " --block-kb " + ShellWord(blockKb);
  return command;
}

}  // namespace kelvo::cli
