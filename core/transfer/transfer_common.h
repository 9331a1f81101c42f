// Pieces shared by the log download and the track image transfers: the
// summary line, the reply budget, the block-size setting and the block-wise
// download loop with its opening and closing steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "feedback/operation_result.h"
#include "protocol/packet_link.h"
#include "trackdata/point_grid.h"

namespace kelvo {

inline constexpr uint32_t kLogBaseAddress = 0x10000;
inline constexpr uint16_t kDefaultBlockSize = 8192;
// A reply frame carries at most 32,764 payload bytes, code included.
inline constexpr int kMinBlockKb = 1;
inline constexpr int kMaxBlockKb = 31;
// Replies of the wrong length for one block before the run gives up.
inline constexpr int kMaxWrongLengthRepeats = 8;
// A request gets two attempts; an attempt whose wait saw a reply arrive
// corrupted (a checksum, start or length error) does not count against them:
// the device is there and answering, the line garbles it. At most this many
// such attempts more per block.
inline constexpr int kMaxGarbledAttempts = 8;
// Reads of one block, after the first, in which two in a row must agree.
inline constexpr int kMaxVerifyReads = 8;

// "===Summary===\r\n%dKB,%d.%01dsec,%d.%01dKBPS,rty%d,Ecks=%d,Ea0=%d,Elen=%d cum=%08xh\r\n"
// with KB = 1000 bytes and every division rounded down; the rate divides by ms + 1.
std::string TransferSummary(uint32_t stored, uint32_t ms, unsigned rty, const LinkStats& stats,
                            uint32_t cum);

// Polls allowed for one block reply: 250 per whole 4096 bytes of the setting,
// and never fewer than 250, so that blocks under 4 KB get the time a reply
// needs instead of a single poll.
inline uint16_t ReplyBudgetFor(uint16_t blockSize) {
  const unsigned budget = (blockSize / 4096u) * 250u;
  return static_cast<uint16_t>(budget < 250u ? 250u : budget);
}

// The block size for a text of whole kilobytes, 1 to 31; otherwise nullopt
// and `why` says what is wrong.
std::optional<uint16_t> BlockSizeFromKbText(std::string_view text, std::string* why);

// The request data of CMD_READ_BLOCK: address, then length, little-endian.
void PutReadRequest(uint8_t out[6], uint32_t address, uint16_t length);

// A download's file. The bytes go to FILE.part beside the target for the
// whole run; only a run that got every byte renames it over the target, so
// an earlier complete FILE is never lost to a run that does not finish. A
// run cut short keeps its whole blocks: in FILE.part when FILE was there
// before (FILE is left as it was), as FILE when it was not.
struct StagedFile {
  std::string target;
  std::string part;  // target + ".part"
  FILE* file = nullptr;
  bool targetExisted = false;
  // The part held this many bytes of the log before the run (a cut-short
  // run's part that this run continues).
  uint32_t continued = 0;
  // Why the target or its part could not be created or opened: the box that
  // ends the operation ("Create file <name> failed!...").
  std::string box;
};

// How a staged run's file ended (FinishStagedFile).
struct StagedEnd {
  std::string file;       // the file that holds what was kept; empty when none
  std::string untouched;  // the target, when it stays as it was beside its part
  std::string note;       // a memo line when nothing was kept, or the rename failed
  bool renamed = false;   // complete: the part has replaced the target
};

// After the run, its part closed: `bytes` in the part (its earlier bytes
// included). A complete run renames the part over the target; one cut short
// keeps the part (target there before) or renames it to the target (target
// not there); a part without a byte is removed, and the note says so and
// why (`nothingWhy`: "no block arrived", or the write error). `shown` names
// the target in the note.
StagedEnd FinishStagedFile(const StagedFile& staged, bool complete, uint32_t bytes, const std::string& shown,
                           const std::string& nothingWhy = "no block arrived");

// The requests and replies of one block-wise download into an open file.
struct BlockDownloadPlan {
  uint32_t startAddress = 0;
  uint32_t total = 0;
  uint16_t blockSize = kDefaultBlockSize;  // largest length asked for at once
  uint16_t budget = 500;  // polls per attempt, stretched to the reply's wire time (PacketLink::ReplyBudget)
  PointGrid* feed = nullptr;               // handed every accepted block, or none
  // When set, the blocks go to `staged->file`, its part file.
  StagedFile* staged = nullptr;
  // Every block is read twice and compared, not only after an error.
  bool verifyAll = false;
};

struct BlockDownloadResult {
  uint32_t stored = 0;    // bytes written to the file
  uint32_t accepted = 0;  // bytes that arrived whole (the last block may wait for the file)
  uint32_t remaining = 0;
  // The 32-bit sum of the stored bytes, each an unsigned value 0-255.
  uint32_t byteSum = 0;
  uint32_t verifyReads = 0;      // blocks read again to compare
  uint32_t blocksCorrected = 0;  // blocks whose reads differed until two agreed
  bool disagreed = false;        // a block's reads never agreed: the run stopped
  uint8_t rty = 0;
  bool writeFailed = false;
  int writeError = 0;  // errno of the failed write (ENOSPC on a full disk)
  // A settle after a timeout or a wrong reply got no answer: the run stopped
  // because a late reply could still come.
  bool lineLost = false;
  // The port went away (the device was unplugged or hung up).
  bool portLost = false;
  // The run stopped because the replies kept arriving corrupted; the
  // checksum errors counted over the run then.
  bool garbled = false;
  uint32_t checksumErrors = 0;
  bool Complete() const { return remaining == 0 && !writeFailed; }
};

// "Verified: N blocks read again, M of them differed and were read until two
// reads agreed".
std::string VerificationText(const BlockDownloadResult& result);

// Steps the loop: requests of at most blockSize bytes from startAddress, two
// attempts each ("Timeout:No ack,retry.." + the frame count per timeout),
// every accepted block written to `file`, fed to the grid, and reported as
// "(stored/total)". After every timeout and every reply of the wrong length
// the line is settled (PacketLink::SettleLine) before anything else is asked,
// so that a late reply is never stored as another block. Stops after two
// timeouts for one request, after too many replies of the wrong length, when
// the line cannot be settled, when the wait is aborted, or when the file
// cannot take a block; the file then holds the whole blocks stored so far.
// Once a checksum, length or noise error has been seen (or from the start
// with verifyAll), each block, and the one before the first error, is read
// again until two reads agree before it is stored; reads that never agree
// stop the run (disagreed).
BlockDownloadResult DownloadBlocks(PacketLink& link, FILE* file, const BlockDownloadPlan& plan);

// Milliseconds between two counter readings.
uint32_t ElapsedMs(Clock& clock, int64_t start);

// The file a download goes to: when `path` exists, asks "<shown> exists!\r\nOverwrite?"
// unless `overwrite` answers it already; a no gives no file with *cancelled
// set. Otherwise creates its part file (StagedFile), or gives no file and
// the box "Create file <shown> failed!" in staged.box. A path that is not a
// regular file (a FIFO, a device, a folder) is refused before the question.
// The part is created anew; a part of an earlier run that the caller means
// to continue is opened by OpenPartToContinue instead.
StagedFile CreateDownloadFile(SerialChannel& channel, const std::string& path, const std::string& shown,
                              bool* cancelled, std::optional<bool> overwrite = std::nullopt);

// The first half of CreateDownloadFile: the refusal of a path that is not a
// regular file and the overwrite question; true when the download may go on
// (staged.target, part and targetExisted set, no file opened yet).
bool MayReplace(SerialChannel& channel, const std::string& path, const std::string& shown, bool* cancelled,
                std::optional<bool> overwrite, StagedFile& staged);
// The second half: creates staged.part anew, or sets staged.box to "Create
// file <shown> failed!" with the cause; true when it is open.
bool CreatePart(SerialChannel& channel, StagedFile& staged, const std::string& shown);

// Opens staged.part, which holds `bytes` already, for appending the rest;
// false (staged.box "Create file <shown> failed!" and its cause) when it
// cannot be opened.
bool OpenPartToContinue(SerialChannel& channel, StagedFile& staged, uint32_t bytes, const std::string& shown);

// The opening of a block download on the open port: the receive ring
// cleared, "........." and fresh link counters, the hourglass, the ring
// cleared again, "Start downloading(<total> bytes)..." and the transfer gauge
// set to run from 0 to total. Returns the counter reading the run's time
// counts from.
int64_t BeginBlockDownload(PacketLink& link, uint32_t total);

// How a log download or track image transfer ended. Done: every byte
// arrived and the file is closed. NoData: the log is empty; Refused: the log
// does not fit the device's capacity (or another operation runs); NoPort;
// Cancelled: the overwrite question was answered no (nothing written) or an
// abort was requested; NoAnswer: the device stopped answering; Failed: the
// file could not be created or written. `file` names the file that holds
// what the run got (FILE, or FILE.part beside an earlier FILE that a run cut
// short leaves as it was; empty when none was created); `bytesKept` the
// bytes it holds, whole blocks only, also when the run did not end Done.
struct DownloadResult : OperationResult {
  uint32_t bytesKept = 0;
  uint32_t resumedFrom = 0;  // a resumed download: the bytes the file held before
  std::string file;
  std::string target;     // the file asked for
  std::string untouched;  // the earlier file the run left as it was, beside `file`
  // The device or the line broke the run off (no answer, corrupted replies,
  // the port gone): the same download can continue where it stopped.
  bool continuable = false;
  // The share of the log asked for (firstPercent) holds no whole point: the
  // least percentage that gives one (the run was Refused, nothing sent).
  int leastPercent = 0;
  std::string summary;  // the summary line, when the transfer ran
  uint32_t ms = 0;       // how long the transfer took, when it ran
  unsigned retries = 0;  // timed-out attempts of the transfer (the summary's rty)
};

// What a download that did not finish kept, in the words every front end
// uses: "kept N bytes (whole blocks) in FILE", and, when an earlier file
// stays beside the part, "; EARLIER was left as it was". The file names as
// the front end shows them.
std::string KeptWords(uint32_t bytes, const std::string& file, const std::string& untouched = {});

struct BlockDownloadEnd {
  std::string summary;
  uint32_t ms = 0;
  bool ok = false;  // every byte arrived and the file closed cleanly
};

// After DownloadBlocks: the file (at `path`) closed, cut back to the whole
// blocks stored (after the `kept` bytes it held before, when appended to)
// when a write failed, and the summary line (time since `start`, the link
// counters, `cum`) written to the memo.
BlockDownloadEnd EndBlockDownload(PacketLink& link, FILE* file, const std::string& path, int64_t start,
                                  const BlockDownloadResult& result, uint32_t cum, uint32_t kept = 0);

// How a block download that got as far as the transfer ended: Done when the
// file holds every byte; Cancelled when an abort stopped it; Failed when the
// file could not take a block; NoAnswer otherwise (the device stopped
// answering, or its replies could not be used). bytesKept and summary set.
DownloadResult DownloadEnded(const BlockDownloadResult& result, const BlockDownloadEnd& end,
                             bool aborted);

// The last steps whatever the outcome: the summary appended to the port memo, the
// transfer gauge's Tag back to 1, the arrow cursor.
void CloseBlockDownload(Feedback& form, const std::string& summary);

// What tells one block download apart from another: where it reads, where
// it writes and what it says when it fails.
struct BlockDownloadJob {
  // plan.staged set: the blocks go to its part (`path` is the target), after
  // the `kept` bytes a continued part holds; otherwise `file` is appended to
  // after its `kept` bytes.
  BlockDownloadPlan plan;
  FILE* file = nullptr;
  std::string path;
  std::string shown;  // the file as the memo names it
  uint32_t kept = 0;
  // Its record sum (cum) goes into the summary; without a grid, the sum of
  // the bytes this run stored does.
  const PointGrid* sum = nullptr;
  std::function<void()> begun;     // after the opening, before the first request
  std::function<void()> written;   // every byte arrived, before the closing steps
  const char* failedLine = "";     // memo line and box of a run that did not end well
  const char* failedBox = "";
  // The box of a run that a Cancel (or Ctrl-C) stopped: this, then what was
  // kept ("Download cancelled: kept N bytes (whole blocks) in FILE").
  const char* cancelledBox = "Download cancelled";
};

// One block download from its opening to its closing steps: the opening
// (BeginBlockDownload over the bytes to fetch), the blocks, the end and its
// summary, a staged part finished (FinishStagedFile) with its memo line, the failure line
// and box, the closing steps. `file` names what the file holds (none when a
// staged run never got a block), `bytesKept` counts the kept bytes too.
DownloadResult RunBlockDownload(PacketLink& link, const BlockDownloadJob& job);

}  // namespace kelvo
