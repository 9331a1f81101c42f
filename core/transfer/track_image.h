// The 64 KB track memory below the log: download into "Drimo_TRK_64KB.bin",
// erase by quarters of four 4 KB sectors, upload from "Drimo_TRK_64KB_X.BIN"
// in 48-byte chunks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/connection.h"
#include "protocol/serial_channel.h"
#include "trackdata/point_grid.h"
#include "transfer/log_download.h"

namespace kelvo {

inline constexpr uint32_t kTrackImageBytes = 65536;
inline constexpr uint16_t kTrackBlockSize = 4096;
inline constexpr uint16_t kTrackBlockBudget = 250;
inline constexpr uint32_t kTrackQuarterBytes = 16384;
inline constexpr uint32_t kTrackSectorBytes = 4096;
inline constexpr uint16_t kSectorEraseBudget = 5000;
inline constexpr int kSectorEraseAttempts = 3;
inline constexpr uint16_t kTrackChunkBytes = 48;
inline constexpr uint16_t kChunkAckBudget = 600;
inline constexpr int kChunkAttempts = 3;
inline constexpr uint32_t kChunkRetryPauseMs = 250;
inline constexpr const char* kTrackImageDownloadName = "Drimo_TRK_64KB.bin";
inline constexpr const char* kTrackImageUploadName = "Drimo_TRK_64KB_X.BIN";

// A track image download or upload: like a log download's result; `file`
// is the image file, `bytesKept` the bytes stored (download) or written to
// the device (upload). `quarters`: how each quarter's erase ended (upload).
// An upload ends Done only when every quarter was erased and written.
struct TrackTransferResult : DownloadResult {
  std::array<std::optional<Outcome>, 4> quarters{};
};

// An erase: Done for each quarter asked for and erased, Cancelled when its
// question was answered no (or the run was stopped), NoPort, NoAnswer;
// nothing for a quarter not asked for. `sectorsErased`: the sectors of each
// quarter the device acknowledged, -1 where no erase request went out (the
// quarter is as it was). The result is Done when every quarter asked for was
// erased, otherwise the first one's that was not; its detail then says how
// each quarter asked for ended (EraseReportText).
struct EraseResult : OperationResult {
  std::array<std::optional<Outcome>, 4> quarters{};
  std::array<int, 4> sectorsErased{-1, -1, -1, -1};
};

// How each quarter asked for ended, grouped: "quarters 0 and 3 erased;
// quarters 1 and 2 left as they were (not confirmed)"; a quarter whose erase
// stopped half-way is told with the sectors the device confirmed. Empty when
// no quarter was asked for.
std::string EraseReportText(const EraseResult& result);

// One CMD_TRK_WRITE of the upload: where, and how many bytes (1 to 48).
struct UploadPiece {
  uint32_t address = 0;
  uint16_t length = 0;
  bool operator==(const UploadPiece&) const = default;
};

// The writes of an upload in address order: the image in chunks of 48 bytes
// (1365 of them and a last one of 16), leaving out what lies in a quarter
// that is not writable; a chunk that crosses into or out of such a quarter
// keeps only its part in the writable one.
std::vector<UploadPiece> UploadPieces(const std::array<bool, 4>& writable);

// The box naming the quarters that were not erased (and so are not written);
// empty when every quarter was erased.
std::string NotErasedText(const std::array<bool, 4>& erased);

class TrackImage {
 public:
  TrackImage(Connection& connection, PointGrid& grid);

  // One device operation each.
  TrackTransferResult DownloadTrackImage();
  TrackTransferResult UploadTrackImage();
  // The four quarters, or only the one given (0 to 3), a question each.
  EraseResult EraseTrackImage(std::optional<int> quarter = std::nullopt);


  // The image file the upload reads, and the one the download writes.
  std::string UploadPath() const { return FileNamed(kTrackImageUploadName); }
  std::string DownloadPath() const { return FileNamed(kTrackImageDownloadName); }

  // The folder the fixed file names are relative to (the working directory).
  std::string folder = ".";

 private:
  TrackTransferResult RunDownload();
  TrackTransferResult RunUpload();
  EraseResult RunErase(std::optional<int> quarter);
  // Erases quarter q (0 to 3) after its own question; `sectorsErased` (when
  // given) gets the sectors acknowledged, -1 when no request went out.
  Outcome EraseTrackQuarter(int quarter, int* sectorsErased = nullptr);
  // The file with this name in folder, any letter case; else folder/name.
  std::string FileNamed(const std::string& name) const;

  Connection& connection_;
  PacketLink& link_;
  SerialChannel& channel_;
  Feedback& form_;
  PointGrid& grid_;
};

}  // namespace kelvo
