/*
 * Copies the device's log into a file and the point grid, either from the start or from where an
 * earlier run stopped. A request is first turned into a point count and checked against the
 * device's capacity; later 32-bit byte counts rely on that check. Then one of three routes is
 * taken: a new part file, an existing part continued, or the target itself appended to. Before old
 * bytes are kept, their last block is read again from the device and compared. The routes that
 * fetch data build their job with LogJob and end in RunBlockDownload.
 */
#include "transfer/log_download.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "feedback/operation_guard.h"
#include "protocol/codes.h"
#include "files/file_kind.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

namespace fs = std::filesystem;

OpenFileRequest SbpFileRequest() {
  OpenFileRequest r;
  r.filter = "*.sbp";
  r.initialName = "*.sbp";
  r.defaultExtension = "sbp";
  r.folderMustExist = true;
  // The file is one to be written, so a name that does not exist yet is acceptable; only its
  // folder must be there.
  r.fileMustExist = false;
  return r;
}

// The connection and the grid are held by reference and must outlive this object.
LogDownload::LogDownload(Connection& connection, PointGrid& grid)
    : connection_(connection),
      link_(connection.link()),
      channel_(connection.channel()),
      form_(connection.form()),
      grid_(grid) {}

namespace {

// The guard's name: the caption of the button that asks for it.
const char* OperationName(const DownloadRequest& request) {
  // Tests whether a percentage was given, not its value, so a request for 0 percent is still named
  // as a partial download.
  return request.firstPercent ? "Download first N" : "Download Data";
}

}  // namespace

namespace {

// Hands the first `bytes` of `path` (whole records) to the grid, as if they
// had just arrived: a continued download's grid and sum cover the whole log.
void FeedEarlierRecords(PointGrid& grid, const std::string& path, uint32_t bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return;
  std::vector<uint8_t> chunk(kDefaultBlockSize);
  for (uint32_t left = bytes; left > 0;) {
    const size_t want = std::min<size_t>(left, chunk.size());
    if (std::fread(chunk.data(), 1, want, in) != want) break;
    // The grid takes a count of records, not bytes. The division drops a remainder, so both the
    // byte count and the chunk size have to be multiples of the record size.
    grid.FillPointGrid(chunk.data(), static_cast<uint32_t>(want / kSbpRecordSize));
    left -= static_cast<uint32_t>(want);
  }
  std::fclose(in);
}

}  // namespace

DownloadResult LogDownload::DownloadLog(const DownloadRequest& request) {
  // The request as it is now: the caller's may change while the run waits.
  return Guarded<DownloadResult>(connection_.operations(), OperationName(request),
                                 [&, asked = request] { return RunDownload(asked); });
}

std::optional<std::string> LogSizeRefusal(uint32_t points, uint32_t capacity) {
  // Multiplied in 64 bits: 134217728 points of 32 bytes are exactly 2^32 bytes, which would wrap
  // to 0 in 32 bits and pass the check.
  const uint64_t bytes = static_cast<uint64_t>(points) * kSbpRecordSize;
  // The log must fit the capacity the device reports, and its last byte the
  // 32-bit address space above the log's base.
  const uint64_t addressable = (uint64_t{1} << 32) - kLogBaseAddress;
  if (bytes <= capacity && bytes <= addressable) return std::nullopt;
  char text[200];
  std::snprintf(text, sizeof text,
                "Log size error: the device reports %u points (%llu bytes), more than its "
                "log capacity of %u bytes. Nothing was downloaded.",
                points, static_cast<unsigned long long>(bytes), capacity);
  return std::string(text);
}

DownloadResult LogDownload::RunDownload(const DownloadRequest& request) {
  uint32_t points = connection_.deviceInfo.pointsLogged;
  const uint32_t logged = points;
  int percent = 100;
  if (request.firstPercent) {
    // Out-of-range values are pulled in rather than refused: 0 becomes 1 and 250 becomes 100.
    percent = std::clamp(*request.firstPercent, 1, 100);
    // The product is formed in 64 bits, since a large count times 100 can exceed 32 bits. The
    // division rounds down, so 30 points at 1 percent give 0.
    points = static_cast<uint32_t>(static_cast<uint64_t>(points) * static_cast<uint64_t>(percent) / 100);
  }
  if (points == 0) {
    if (logged == 0) return Boxed<DownloadResult>(Outcome::NoData, "No log data!", "the log is empty");
    // The log has points, but the share asked for rounds down to none.
    DownloadResult refused = Boxed<DownloadResult>(
        Outcome::Refused, "No log data!",
        std::to_string(percent) + " % of the " + std::to_string(logged) + " points logged is less than one point");
    // The smallest percentage that yields one point, which is 100 / logged rounded up. For 30
    // points it is 129 / 30 = 4: 4 percent gives 1 point, while 3 percent still gives 0.
    refused.leastPercent = static_cast<int>((100 + logged - 1) / logged);
    return refused;
  }
  // Judges the share asked for, not the whole log, so a small enough share passes even when the
  // full count does not fit.
  if (const auto refusal = LogSizeRefusal(points, connection_.deviceInfo.logCapacity)) {
    return Boxed<DownloadResult>(Outcome::Refused, *refusal, "the log does not fit the device's capacity");
  }
  if (started) started();
  if (channel_.openPort == nullptr) return Boxed<DownloadResult>(Outcome::NoPort, "Com Port Error!");
  const std::string& name = request.file;
  // A resume never falls back to a fresh download. A part beside the file takes precedence;
  // without one the file itself is extended, and a part that does not match ends the run.
  if (request.resume) {
    StagedFile staged;
    staged.target = name;
    staged.part = name + ".part";
    std::error_code ec;
    // The staging record is filled by hand here because this route skips MayReplace, and with it
    // the overwrite question.
    staged.targetExisted = fs::exists(fs::path(name), ec);
    if (!fs::is_regular_file(fs::path(staged.part), ec)) return ResumeDownload(name, points, request);
    auto continued = ContinuePart(staged, points, request);
    if (continued) return *continued;
    return MakeResult<DownloadResult>(Outcome::Mismatch,
                                      "has a part, " + staged.part + ", that is not the start of this device's log");
  }
  bool cancelled = false;
  StagedFile staged;
  // A false return has two causes, and the cancelled flag separates a user's No from a file that
  // cannot be created.
  if (!MayReplace(channel_, name, name, &cancelled, request.overwrite, staged)) {
    return cancelled ? MakeResult<DownloadResult>(Outcome::Cancelled, "not overwritten: " + name)
                     : Boxed<DownloadResult>(Outcome::Failed, staged.box, "cannot create " + name);
  }
  // What an earlier run cut short kept beside the file: continued when it is
  // the start of this log, else written anew.
  std::error_code ec;
  // On failure file_size returns the largest uintmax_t, which passes the test for more than 0, so
  // ec has to be tested after it. An empty part has nothing worth checking and is simply created
  // anew.
  if (fs::is_regular_file(fs::path(staged.part), ec) && fs::file_size(fs::path(staged.part), ec) > 0 && !ec) {
    if (auto continued = ContinuePart(staged, points, request)) return *continued;
    form_.MemoLine(staged.part + " is not the start of this log: it is downloaded anew");
  }
  if (!CreatePart(channel_, staged, name))
    return Boxed<DownloadResult>(Outcome::Failed, staged.box, "cannot create " + name);

  const uint32_t total = static_cast<uint32_t>(points * kSbpRecordSize);  // fits: checked above
  BlockDownloadJob job = LogJob(name, points, request);
  job.plan.startAddress = kLogBaseAddress;
  job.plan.total = total;
  // The job only borrows this local, so RunBlockDownload must be done with it when it returns.
  job.plan.staged = &staged;
  if (logWritten) job.written = [&] { logWritten(name); };
  return RunBlockDownload(link_, job);
}

// An empty optional means only that the part does not match, which leaves the choice to the
// caller: RunDownload starts anew, or reports a mismatch when resuming. Other failures come back
// as results, so an unanswered check does not cause a good part to be discarded.
std::optional<DownloadResult> LogDownload::ContinuePart(StagedFile& staged, uint32_t points,
                                                        const DownloadRequest& asked) {
  uint32_t kept = 0;
  const OperationResult check = CheckLogStart(staged.part, points, asked.blockSize, &kept);
  if (check.outcome == Outcome::Mismatch) return std::nullopt;
  if (check.outcome != Outcome::Done) return MakeResult<DownloadResult>(check.outcome, check.detail);
  const uint32_t total = static_cast<uint32_t>(points * kSbpRecordSize);
  form_.MemoLine("Continuing " + staged.part + ": " + std::to_string(kept) + " of " + std::to_string(total) +
                 " bytes are there");
  if (!OpenPartToContinue(channel_, staged, kept, staged.target))
    return Boxed<DownloadResult>(Outcome::Failed, staged.box, "cannot append to " + staged.part);
  BlockDownloadJob job = LogJob(staged.target, points, asked);
  // Replaces the callback LogJob set. The grid is set up for the full point count first and then
  // given the kept records, so they precede the new blocks. The part's name is copied into the
  // callback.
  job.begun = [this, points, kept, part = staged.part] {
    grid_.FillPointGrid(nullptr, points);
    FeedEarlierRecords(grid_, part, kept);
  };
  // Address and length move together. With 1000 points and 16000 bytes kept, the run starts 16000
  // above the log's base and fetches the other 16000 of 32000.
  job.plan.startAddress = kLogBaseAddress + kept;
  job.plan.total = total - kept;
  job.plan.staged = &staged;
  job.kept = kept;
  if (logWritten) job.written = [this, name = staged.target] { logWritten(name); };
  return RunBlockDownload(link_, job);
}

// Leaves the start address, the total and the destination (a staged part or an open file) unset;
// each caller must fill them in before running the job.
BlockDownloadJob LogDownload::LogJob(const std::string& name, uint32_t points, const DownloadRequest& asked) {
  BlockDownloadJob job;
  job.plan.blockSize = asked.blockSize;
  job.plan.budget = ReplyBudgetFor(asked.blockSize);
  job.plan.feed = &grid_;
  job.plan.verifyAll = asked.verify;
  job.path = name;
  job.shown = name;
  job.sum = &grid_;
  // The count is captured by value because the callback is called after this method has returned.
  job.begun = [this, points] { grid_.FillPointGrid(nullptr, points); };
  job.failedLine = "Failed to download log data!";
  job.failedBox = "Download failed!";
  return job;
}

std::optional<std::string> ChosenLogFileName(const std::string& chosen) {
  if (chosen.empty()) return std::nullopt;
  const OpenFileRequest request = SbpFileRequest();
  fs::path p(chosen);
  // Only a name without any extension is completed: "track" becomes "track.sbp", while "run.1"
  // already counts as having one and stays.
  if (!p.has_extension()) p += "." + request.defaultExtension;
  std::error_code ec;
  // A bare file name has an empty parent path, which would fail the folder test, so the current
  // folder stands in for it.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (request.folderMustExist && !fs::is_directory(folder, ec)) return std::nullopt;
  return p.string();
}

// Nothing is stored here. The result carries the size to use, which is the current one after a
// refusal, so the caller can adopt it either way.
BlockSizeResult LogDownload::SetBlockSizeText(const std::string& text, uint16_t current) {
  std::string why;
  const auto size = BlockSizeFromKbText(text, &why);
  if (!size) {
    char keep[64];
    std::snprintf(keep, sizeof keep, " The block size stays %u KB.", current / 1024u);
    BlockSizeResult refused = Boxed<BlockSizeResult>(Outcome::Refused, why + keep, why);
    refused.blockSize = current;
    return refused;
  }
  form_.MemoLine("PKSIZE" + text + "KB");
  BlockSizeResult set = Boxed<BlockSizeResult>(Outcome::Done, "32");
  set.blockSize = *size;
  return set;
}

// Uses the ordinary block download with a temporary file as its target, then reads the bytes back.
// The port must be open, since it is dereferenced without a test; RunDownload has checked it
// before any route leads here.
std::string LogDownload::ReadLogBytes(uint32_t address, uint16_t length) {
  FILE* scratch = std::tmpfile();
  if (scratch == nullptr) return {};
  BlockDownloadPlan plan;
  plan.startAddress = address;
  plan.total = length;
  // Block size and total are equal, so the whole range fits in one request.
  plan.blockSize = length;
  plan.budget = ReplyBudgetFor(length);
  channel_.ClearReceiveRing(*channel_.openPort);
  const BlockDownloadResult r = DownloadBlocks(link_, scratch, plan);
  std::string bytes(length, '\0');
  // Needed between writing and reading the same stream, and it brings the position back to the
  // first byte.
  std::rewind(scratch);
  const bool read = r.Complete() && std::fread(bytes.data(), 1, length, scratch) == length;
  std::fclose(scratch);
  return read ? bytes : std::string();
}

// Compares just the last stored block with the device, not the whole file, so the cost stays at
// one block however long the file is. Earlier blocks are accepted on the strength of that match.
OperationResult LogDownload::CheckLogStart(const std::string& path, uint32_t points, uint16_t blockSize,
                                           uint32_t* kept) {
  const uint32_t total = static_cast<uint32_t>(points * kSbpRecordSize);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
  if (ec) return MakeResult<OperationResult>(Outcome::Failed, "cannot read " + path);
  // Any whole-record start of the log will do: an earlier download of part
  // of it (--first), one that stopped, or the whole log of a device that has
  // logged more since.
  if (size % kSbpRecordSize != 0) {
    return MakeResult<OperationResult>(Outcome::Mismatch, "is " + std::to_string(size) +
                                                              " bytes, not a whole number of 32-byte records");
  }
  // Also protects the callers, whose total minus kept would wrap around if the file were longer
  // than the log.
  if (size > total) {
    return MakeResult<OperationResult>(Outcome::Mismatch, "is " + std::to_string(size) +
                                                              " bytes, longer than this device's log of " +
                                                              std::to_string(total) + " bytes");
  }
  *kept = static_cast<uint32_t>(size);
  // An empty file counts as a valid start: the result is Done with 0 bytes kept, and the device is
  // not asked.
  if (*kept > 0) {
    // The device's block that holds the file's last record is read again;
    // the part of it the file has must be equal.
    const uint32_t blockStart = (*kept - kSbpRecordSize) / blockSize * blockSize;
    // Taking one record off before rounding matters when the file ends on a block boundary. With
    // 4096-byte blocks and 8192 bytes kept, 8160 / 4096 * 4096 gives 4096, so the last full block
    // is compared; rounding 8192 itself would leave no overlap. The minimum shortens the request
    // at the log's end: in a log of 20000 bytes the block at 16384 is only 3616 long.
    const auto length = static_cast<uint16_t>(std::min<uint32_t>(blockSize, total - blockStart));
    const uint32_t overlap = *kept - blockStart;
    std::string tail(overlap, '\0');
    FILE* in = std::fopen(path.c_str(), "rb");
    const bool read = in != nullptr && std::fseek(in, static_cast<long>(blockStart), SEEK_SET) == 0 &&
                      std::fread(tail.data(), 1, overlap, in) == overlap;
    if (in != nullptr) std::fclose(in);
    if (!read) return MakeResult<OperationResult>(Outcome::Failed, "cannot read " + path);
    const std::string device = ReadLogBytes(kLogBaseAddress + blockStart, length);
    // An empty string stands for a failed read, and the abort flag decides whether that was the
    // user's doing or a silent device.
    if (device.empty())
      return MakeResult<OperationResult>(channel_.abortRequested ? Outcome::Cancelled : Outcome::NoAnswer,
                                         "the last block's check");
    // The device's block may reach beyond the file's end, so only the overlapping bytes are
    // compared.
    if (device.compare(0, overlap, tail) != 0)
      return MakeResult<OperationResult>(Outcome::Mismatch, "is not the start of this device's log");
  }
  return MakeResult<OperationResult>(Outcome::Done);
}

// Extends the target file directly, without a part beside it. Nothing is opened for writing until
// the check has passed, which is why a mismatched file stays as it was.
DownloadResult LogDownload::ResumeDownload(const std::string& name, uint32_t points,
                                           const DownloadRequest& asked) {
  const uint32_t total = static_cast<uint32_t>(points * kSbpRecordSize);
  uint32_t kept = 0;
  const OperationResult check = CheckLogStart(name, points, asked.blockSize, &kept);
  if (check.outcome != Outcome::Done) return MakeResult<DownloadResult>(check.outcome, check.detail);
  DownloadResult result;
  result.file = name;
  result.target = name;
  result.resumedFrom = kept;
  // The file already holds every byte asked for, so it is reported as done without being opened
  // for appending.
  if (kept == total) {
    result.outcome = Outcome::Done;
    result.bytesKept = kept;
    return result;
  }
  // Cleared so that a value seen after a failed open belongs to that open; if it is still 0, the
  // message leaves the cause out.
  errno = 0;
  // Append mode keeps the checked bytes and puts new blocks after them.
  FILE* file = std::fopen(name.c_str(), "ab");
  if (file == nullptr) {
    const int error = errno;
    return Boxed<DownloadResult>(Outcome::Failed,
                                 "Create file " + name + " failed!" +
                                     (error != 0 ? "\r\n" + FileErrorCause(error) : std::string()),
                                 "cannot append to " + name);
  }
  // The job counts only the records still to come: with 1000 points and 16000 bytes kept, that is
  // 1000 - 500 = 500.
  BlockDownloadJob job = LogJob(name, points - kept / kSbpRecordSize, asked);
  job.plan.startAddress = kLogBaseAddress + kept;
  job.plan.total = total - kept;
  job.file = file;
  job.kept = kept;
  return RunBlockDownload(link_, job);
}

}  // namespace kelvo
