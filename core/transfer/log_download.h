// The log download of the "Log Data" page: the device's log of 32-byte
// records, block by block, into an .sbp file and the point grid.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/connection.h"
#include "protocol/packet_link.h"
#include "protocol/serial_channel.h"
#include "trackdata/point_grid.h"
#include "transfer/transfer_common.h"

namespace kelvo {

// What the window's open-file dialog is asked for.
struct OpenFileRequest {
  std::string filter;          // "*.sbp"
  std::string initialName;     // "*.sbp"
  std::string defaultExtension;  // added to a name typed without one
  bool folderMustExist = true;
  bool fileMustExist = false;
};
// The log file name a name chosen in the dialog of SbpFileRequest gives:
// with the default extension when it has none; nothing when it is empty or
// its folder does not exist.
std::optional<std::string> ChosenLogFileName(const std::string& chosen);

// What a log download is asked for.
struct DownloadRequest {
  // The .sbp file to write. The bytes go to file.part until every one has
  // arrived; a part that an earlier run cut short and that is the start of
  // this log is continued, not fetched again.
  std::string file;
  // The answer to "<file> exists!\r\nOverwrite?" given beforehand; without
  // one the question is asked when the file exists.
  std::optional<bool> overwrite;
  // Only the first percent (1 to 100) of the records; none: the whole log.
  std::optional<int> firstPercent;
  // Continues `file` instead of writing it anew: it must hold the start of
  // this log in whole records. The device's block that holds its last record
  // is read again and must agree with the file; then only the rest is
  // fetched and appended. A file
  // that does not match ends Mismatch and is left as it was. No overwrite
  // question is asked. When `file`.part is there (what a run cut short kept
  // beside an earlier file), that part is continued instead and replaces
  // `file` once it is whole.
  bool resume = false;
  // Every block is read twice and compared before it is stored (without it
  // only after a checksum, length or noise error has been seen).
  bool verify = false;
  // Largest length asked for in one request (BlockSizeFromKbText).
  uint16_t blockSize = kDefaultBlockSize;
};

// A block size taken from a text: the size to ask for from now on (Done), or
// the one given as current, kept (Refused).
struct BlockSizeResult : OperationResult {
  uint16_t blockSize = kDefaultBlockSize;
};

class LogDownload {
 public:
  LogDownload(Connection& connection, PointGrid& grid);

  // Downloads the log as asked (one device operation).
  DownloadResult DownloadLog(const DownloadRequest& request);
  // The block size from a text of whole KB (1 to 31), with its memo line and
  // box (Done), or `current` kept (Refused) with a box that says why. The
  // caller keeps it for the requests that follow.
  BlockSizeResult SetBlockSizeText(const std::string& kbText, uint16_t current);

  // Told, when set, as a download that passed its checks starts (the
  // statistic of an earlier conversion no longer applies) and when the file
  // and the point grid hold the whole log, with the file's name.
  std::function<void()> started;
  std::function<void(const std::string& file)> logWritten;

 private:
  DownloadResult RunDownload(const DownloadRequest& request);
  DownloadResult ResumeDownload(const std::string& name, uint32_t points, const DownloadRequest& asked);
  // Continues the part of `staged` when it is the start of this log: its
  // bytes kept, the rest fetched, the whole renamed over the target. nullopt
  // when the part does not match (then nothing was changed); a result when
  // the check could not be made or the run went on.
  std::optional<DownloadResult> ContinuePart(StagedFile& staged, uint32_t points, const DownloadRequest& asked);
  // Whether `path` is a whole-record start of this log of `points`: the
  // device's block that holds its last record is read again and compared.
  // Done with *kept set when it is; Mismatch (detail: why) when it is not;
  // NoAnswer, Cancelled or Failed when the check could not be made.
  OperationResult CheckLogStart(const std::string& path, uint32_t points, uint16_t blockSize, uint32_t* kept);
  // What the log's block downloads share: the block size, the grid fed and
  // filled for `points`, the file's name and the failure texts.
  BlockDownloadJob LogJob(const std::string& name, uint32_t points, const DownloadRequest& asked);
  // Reads `length` bytes at `address` of the log memory; empty when they
  // did not all arrive.
  std::string ReadLogBytes(uint32_t address, uint16_t length);

  Connection& connection_;
  PacketLink& link_;
  SerialChannel& channel_;
  Feedback& form_;
  PointGrid& grid_;
};

// The request an open-file dialog of Browse gets.
OpenFileRequest SbpFileRequest();

// The box text refusing a log of `points` records that does not fit the
// device's log capacity (or the address space above the log's base), counted
// without wrapping; nullopt when it fits.
std::optional<std::string> LogSizeRefusal(uint32_t points, uint32_t capacity);

}  // namespace kelvo
