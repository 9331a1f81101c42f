// Pieces shared by the log download and the track image transfers: the
// summary line, the reply budget, the block-size setting and the block-wise
// download loop with its opening and closing steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "link/operation_result.h"
#include "link/packet_link.h"
#include "trackdata/point_grid.h"

namespace kelvo {

inline constexpr uint32_t kLogBaseAddress = 0x10000;
inline constexpr uint16_t kDefaultBlockSize = 8192;
// A reply frame carries at most 32,764 payload bytes, code included.
inline constexpr int kMinBlockKb = 1;
inline constexpr int kMaxBlockKb = 31;
// Replies of the wrong length for one block before the run gives up.
inline constexpr int kMaxWrongLengthRepeats = 8;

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

// The requests and replies of one block-wise download into an open file.
struct BlockDownloadPlan {
  uint32_t startAddress = 0;
  uint32_t total = 0;
  uint16_t blockSize = kDefaultBlockSize;  // largest length asked for at once
  uint16_t budget = 500;                   // polls per attempt
  PointGrid* feed = nullptr;               // handed every accepted block, or none
};

struct BlockDownloadResult {
  uint32_t stored = 0;
  uint32_t remaining = 0;
  uint8_t rty = 0;
  bool writeFailed = false;
  // A settle after a timeout or a wrong reply got no answer: the run stopped
  // because a late reply could still come.
  bool lineLost = false;
  bool Complete() const { return remaining == 0 && !writeFailed; }
};

// Steps the loop: requests of at most blockSize bytes from startAddress, two
// attempts each ("Timeout:No ack,retry.." + the frame count per timeout),
// every accepted block written to `file`, fed to the grid, and reported as
// "(stored/total)". After every timeout and every reply of the wrong length
// the line is settled (PacketLink::SettleLine) before anything else is asked,
// so that a late reply is never stored as another block. Stops after two
// timeouts for one request, after too many replies of the wrong length, when
// the line cannot be settled, when the wait is aborted, or when the file
// cannot take a block; the file then holds the whole blocks stored so far.
BlockDownloadResult DownloadBlocks(PacketLink& link, FILE* file, const BlockDownloadPlan& plan);

// Milliseconds between two counter readings.
uint32_t ElapsedMs(Clock& clock, int64_t start);

// The file a download goes to: when `path` exists, asks "<shown> exists!\r\nOverwrite?"
// (and pumps messages) unless `overwrite` answers it already; a no gives
// nullptr with *cancelled set. Otherwise creates the file, or says
// "Create file <shown> failed!" and gives nullptr.
FILE* CreateDownloadFile(SerialChannel& channel, const std::string& path, const std::string& shown,
                         bool* cancelled, std::optional<bool> overwrite = std::nullopt);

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
// file could not be created or written. `file` names the file written
// (empty when none was created); `bytesKept` the bytes it holds, whole
// blocks only, also when the run did not end Done.
struct DownloadResult : OperationResult {
  uint32_t bytesKept = 0;
  uint32_t resumedFrom = 0;  // a resumed download: the bytes the file held before
  std::string file;
  std::string summary;  // the summary line, when the transfer ran
};

struct BlockDownloadEnd {
  std::string summary;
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

// The last steps whatever the outcome: the summary appended to "Memo1", the
// transfer gauge's Tag back to 1, the arrow cursor.
void CloseBlockDownload(Feedback& form, const std::string& summary);

}  // namespace kelvo
