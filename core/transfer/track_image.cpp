/*
 * Moves a 64 KB track image between a file and the device over the serial link, and erases the
 * device's copy quarter by quarter. The public entry points hand their work to a Run method
 * through Guarded. A download leaves the block loop and the final rename to RunBlockDownload; an
 * upload checks its file, erases, then writes only what the erases prepared. Erase and upload
 * share EraseTrackQuarter, and both rest on a stop-and-wait exchange: send a packet, wait for
 * RSP_ACK, settle the line before trying again.
 */
#include "transfer/track_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "feedback/operation_guard.h"
#include "files/whole_file.h"
#include "protocol/codes.h"
#include "protocol/little_endian.h"

namespace kelvo {

namespace fs = std::filesystem;

// The link, channel and form references are taken out of the connection, so the connection must
// outlive this object.
TrackImage::TrackImage(Connection& connection, PointGrid& grid)
    : connection_(connection),
      link_(connection.link()),
      channel_(connection.channel()),
      form_(connection.form()),
      grid_(grid) {}

// On a case-sensitive file system "Drimo_TRK_64KB.bin" and "Drimo_TRK_64KB.BIN"
// are still one file to this program: an existing spelling is reused.
std::string TrackImage::FileNamed(const std::string& name) const {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(name);
  const fs::path exact = fs::path(folder) / name;
  std::error_code ec;
  // An exact match wins before the folder is scanned, so a second file differing only in letter
  // case cannot be picked over it.
  if (fs::exists(exact, ec)) return exact.string();
  // The error_code overloads keep an unreadable or absent folder from throwing; the loop then ends
  // and the plain folder/name is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower(it->path().filename().string()) == wanted) return it->path().string();
  }
  return exact.string();
}

namespace {

}  // namespace

TrackTransferResult TrackImage::DownloadTrackImage() {
  return Guarded<TrackTransferResult>(connection_.operations(), "TRK_Download", [&] { return RunDownload(); });
}


TrackTransferResult TrackImage::RunDownload() {
  // Checked before the file is created, so without a port there is no overwrite question and no
  // part file. BeginBlockDownload also dereferences openPort without a check.
  if (channel_.openPort == nullptr) return Boxed<TrackTransferResult>(Outcome::NoPort, "Com Port Error!");
  const std::string shown = kTrackImageDownloadName;
  bool cancelled = false;
  const std::string path = FileNamed(shown);
  // A null file has two causes: `cancelled` is set when the overwrite question was answered no,
  // otherwise staged.box holds the text for the failure.
  StagedFile staged = CreateDownloadFile(channel_, path, shown, &cancelled);
  if (staged.file == nullptr) {
    return cancelled ? MakeResult<TrackTransferResult>(Outcome::Cancelled, "not overwritten: " + path)
                     : Boxed<TrackTransferResult>(Outcome::Failed, staged.box, "cannot create " + path);
  }
  BlockDownloadJob job;
  job.plan.startAddress = 0;
  // 65536 bytes in blocks of 4096 make 16 read requests.
  job.plan.total = kTrackImageBytes;
  job.plan.blockSize = kTrackBlockSize;
  job.plan.budget = kTrackBlockBudget;
  // The plan only points at this local, which has to live until RunBlockDownload has closed the
  // file and renamed the part or left it in place.
  job.plan.staged = &staged;
  job.path = path;
  job.shown = shown;
  // The summary sums the image's own bytes: the grid's cum is the last log's.
  job.sum = nullptr;
  job.failedLine = "Failed to download TRK data!";
  job.failedBox = "Drimo TRK Download failed!";
  job.cancelledBox = "Drimo TRK Download cancelled";
  TrackTransferResult result;
  // Assigns only the DownloadResult base; `quarters` stays empty because a download erases
  // nothing.
  static_cast<DownloadResult&>(result) = RunBlockDownload(link_, job);
  return result;
}

Outcome TrackImage::EraseTrackQuarter(int quarter, int* sectorsErased) {
  int unused = 0;
  int& erased = sectorsErased != nullptr ? *sectorsErased : unused;
  // Set before the first return, so a missing port or a declined question reports -1, which
  // differs from 0: requests sent but no sector acknowledged.
  erased = -1;
  channel_.PumpMessages();
  if (channel_.openPort == nullptr) {
    form_.Notice("COM port access error");
    return Outcome::NoPort;
  }
  // Four questions in a row: each says which quarter it erases.
  const uint32_t first = static_cast<uint32_t>(quarter) * kTrackQuarterBytes;
  // For quarter 2 the question names bytes 32768 to 49151.
  if (!form_.Ask("Clear Trk data?\rQuarter " + std::to_string(quarter) + " of the track memory (bytes " +
                 std::to_string(first) + " to " + std::to_string(first + kTrackQuarterBytes - 1) + ")"))
    return Outcome::Cancelled;
  form_.MemoLine("Clearing Trk data...");
  // Bytes left from earlier traffic are dropped so that an old acknowledgement is not taken for
  // the first sector's.
  channel_.ClearReceiveRing(*channel_.openPort);
  erased = 0;
  for (uint32_t s = 0; s < kTrackQuarterBytes / kTrackSectorBytes; ++s) {
    // Quarter 1, sector 2 gives 16384 + 2 * 4096 = 24576.
    const uint32_t address = static_cast<uint32_t>(quarter) * kTrackQuarterBytes + s * kTrackSectorBytes;
    uint8_t data[4];
    PutLe32(data, address);
    bool acked = false;
    for (int attempt = 0; attempt < kSectorEraseAttempts && !acked; ++attempt) {
      link_.SendPacket(channel_.openPort, CMD_TRK_ERASE, data, sizeof data);
      // WaitForReply returns 0 when the expected reply came; other values count as no
      // acknowledgement.
      acked = link_.WaitForReply(channel_.openPort, RSP_ACK, kSectorEraseBudget) == 0;
      if (channel_.abortRequested) break;
      // A late acknowledgement must not count for the next attempt or sector.
      if (!acked && !link_.SettleLine(channel_.openPort)) break;
    }
    // The first sector without an acknowledgement ends the quarter. Later sectors are not tried,
    // and `erased` keeps the number confirmed so far.
    if (!acked) {
      form_.Notice(" Erase Track:No ack!,retry faield ");
      return channel_.abortRequested ? Outcome::Cancelled : Outcome::NoAnswer;
    }
    ++erased;
  }
  return Outcome::Done;
}

EraseResult TrackImage::EraseTrackImage(std::optional<int> quarter) {
  return Guarded<EraseResult>(connection_.operations(), "TRK_Erase", [&] {
    return RunErase(quarter);
  });
}

EraseResult TrackImage::RunErase(std::optional<int> quarter) {
  // Must come before the loop: an out-of-range number would match no q and the result would stay
  // Done with nothing erased.
  if (quarter && (*quarter < 0 || *quarter > 3))
    return MakeResult<EraseResult>(Outcome::Refused, "no quarter " + std::to_string(*quarter));
  EraseResult result = MakeResult<EraseResult>(Outcome::Done);
  for (int q = 0; q < 4; ++q) {
    if (quarter && *quarter != q) continue;
    const Outcome outcome = EraseTrackQuarter(q, &result.sectorsErased[static_cast<size_t>(q)]);
    result.quarters[static_cast<size_t>(q)] = outcome;
    // Only the first outcome other than Done is kept, and the loop goes on, so declining quarter 0
    // still leaves the others to be asked about.
    if (outcome != Outcome::Done && result.ok()) result.outcome = outcome;
  }
  // Some quarters may be erased and others not: each is told as it ended.
  if (!result.ok()) result.detail = EraseReportText(result);
  return result;
}

TrackTransferResult TrackImage::UploadTrackImage() {
  return Guarded<TrackTransferResult>(connection_.operations(), "TRK_Upload", [&] { return RunUpload(); });
}


// Example: the chunk at 16368 ends at 16416 and crosses the border at 16384. With only quarter 0
// writable it becomes 16 bytes at 16368, with only quarter 1 writable 32 bytes at 16384.
std::vector<UploadPiece> UploadPieces(const std::array<bool, 4>& writable) {
  std::vector<UploadPiece> pieces;
  for (uint32_t address = 0; address < kTrackImageBytes; address += kTrackChunkBytes) {
    const uint32_t end = std::min<uint32_t>(address + kTrackChunkBytes, kTrackImageBytes);
    // A chunk lies in one quarter or crosses into the next; a part in a
    // quarter that is not to be written is left out.
    const uint32_t first = address / kTrackQuarterBytes;
    // `end` is exclusive, hence the -1: the chunk ending at 49152 belongs to quarter 2, and the
    // one ending at 65536 to quarter 3 instead of an index past the array.
    const uint32_t last = (end - 1) / kTrackQuarterBytes;
    const uint32_t border = last * kTrackQuarterBytes;
    // When the chunk lies in one unwritable quarter, `from` and `to` both become that quarter's
    // start, so the piece is empty and dropped below.
    const uint32_t from = writable[first] ? address : border;
    const uint32_t to = writable[last] ? end : border;
    if (to > from) pieces.push_back({from, static_cast<uint16_t>(to - from)});
  }
  return pieces;
}

// With quarters 1 and 3 not erased the list reads "1 (4000h-7FFFh), 3 (C000h-FFFFh)"; the count
// picks the singular or plural sentence.
std::string NotErasedText(const std::array<bool, 4>& erased) {
  std::string list;
  int count = 0;
  for (int q = 0; q < 4; ++q) {
    if (erased[static_cast<size_t>(q)]) continue;
    char one[40];
    std::snprintf(one, sizeof one, "%s%d (%04Xh-%04Xh)", count == 0 ? "" : ", ", q,
                  static_cast<unsigned>(q * kTrackQuarterBytes),
                  static_cast<unsigned>((q + 1) * kTrackQuarterBytes - 1));
    list += one;
    ++count;
  }
  if (count == 0) return {};
  return count == 1 ? "Trk quarter " + list + " was not erased, so it is not written."
                    : "Trk quarters " + list + " were not erased, so they are not written.";
}

TrackTransferResult TrackImage::RunUpload() {
  const std::string path = FileNamed(kTrackImageUploadName);
  // The file is loaded and its size checked before the first erase, so a missing or wrong file
  // leaves the track memory as it was.
  const LoadedFile image = LoadWholeFile(path);
  if (image.code != kLoadOk) {
    std::error_code ec;
    return Boxed<TrackTransferResult>(Outcome::Failed,
                                      "Load trk file(64K bin) failed!\r" + path +
                                          (std::filesystem::exists(path, ec) ? " cannot be read" : " does not exist") +
                                          ": the image to write must be there",
                                      "cannot load " + path);
  }
  // The copy loop below indexes image.data by device address up to 65535, so it relies on this
  // exact length.
  if (image.length != kTrackImageBytes) {
    return Boxed<TrackTransferResult>(Outcome::Failed,
                                      "Load trk file(64K bin) file size error!\r" + path + " is " +
                                          std::to_string(image.length) + " bytes, not 65536",
                                      path + " is not 65536 bytes");
  }
  TrackTransferResult result;
  result.file = path;
  // All four quarters are gone through before the first write, and one that fails or is declined
  // does not stop the rest.
  for (int q = 0; q < 4; ++q) result.quarters[static_cast<size_t>(q)] = EraseTrackQuarter(q);
  // EraseTrackQuarter only reports a missing port, so it is tested again here before openPort is
  // dereferenced below.
  if (channel_.openPort == nullptr) {
    result.boxes.push_back("Com Port Error!");
    result.outcome = Outcome::NoPort;
    return result;
  }
  // Flash takes only what an erase prepared: a quarter whose erase was
  // declined or failed is not written.
  std::array<bool, 4> erased{};
  int firstNotErased = -1;
  for (size_t q = 0; q < 4; ++q) {
    erased[q] = result.quarters[q] == Outcome::Done;
    if (!erased[q] && firstNotErased < 0) firstNotErased = static_cast<int>(q);
  }
  const std::string notErased = NotErasedText(erased);
  if (!notErased.empty()) form_.Notice(notErased);
  const std::vector<UploadPiece> pieces = UploadPieces(erased);
  uint32_t total = 0;
  for (const UploadPiece& p : pieces) total += p.length;
  // The total is zero only when no quarter was erased, so quarter 0 is the first failure and its
  // outcome stands for the run.
  if (total == 0) {
    result.outcome = *result.quarters[0];
    result.detail = "quarter 0 not erased";
    return result;
  }
  channel_.ClearReceiveRing(*channel_.openPort);
  char line[64];
  std::snprintf(line, sizeof line, "Start uploading(%u bytes)...", total);
  form_.MemoLine(line);

  uint32_t sent = 0;
  bool failed = false;
  // Four address bytes and two length bytes, then at most 48 data bytes.
  uint8_t request[6 + kTrackChunkBytes];
  for (const UploadPiece& piece : pieces) {
    PutReadRequest(request, piece.address, piece.length);  // same address/length layout
    // File offset and device address are the same number, so pieces left out shift nothing.
    for (uint16_t i = 0; i < piece.length; ++i) request[6 + i] = image.data[piece.address + i];
    bool acked = false;
    for (int attempt = 1; attempt <= kChunkAttempts; ++attempt) {
      link_.SendPacket(channel_.openPort, CMD_TRK_WRITE, request,
                       static_cast<uint16_t>(6 + piece.length));
      if (link_.WaitForReply(channel_.openPort, RSP_ACK, kChunkAckBudget) == 0) {
        acked = true;
        break;
      }
      // Tested before the timeout line and the pause, so a stop is neither logged as a timeout nor
      // delayed by the sleep.
      if (channel_.abortRequested) break;
      form_.MemoLine("Timeout:No ack");
      if (attempt < kChunkAttempts) channel_.clock().Sleep(kChunkRetryPauseMs);
      // A late acknowledgement must not count for the next attempt or chunk.
      if (!link_.SettleLine(channel_.openPort)) break;
    }
    // One piece without an acknowledgement ends the whole upload; later pieces are not sent.
    if (!acked) {
      failed = true;
      break;
    }
    // Counts acknowledged pieces only, so a piece whose acknowledgement was lost is missing from
    // bytesKept even if the device stored it.
    sent += piece.length;
    std::snprintf(line, sizeof line, "(%u/%u)", sent, total);
    form_.MemoLine(line);
  }
  result.bytesKept = sent;
  if (failed) {
    form_.MemoLine("Failed to upload TRK data!");
    result.boxes.push_back("Drimo TRK Upload  failed!");
    result.outcome = channel_.abortRequested ? Outcome::Cancelled : Outcome::NoAnswer;
    result.detail = "stopped after " + std::to_string(sent) + " bytes";
  } else if (firstNotErased >= 0) {
    // Each piece was written, yet the run takes the outcome of the first quarter not erased:
    // declining only quarter 2 gives Cancelled with bytesKept at 49152.
    result.outcome = *result.quarters[static_cast<size_t>(firstNotErased)];
    result.detail = "quarter " + std::to_string(firstNotErased) + " not erased";
  } else {
    result.outcome = Outcome::Done;
  }
  return result;
}

}  // namespace kelvo
