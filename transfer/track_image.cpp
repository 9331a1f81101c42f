/*
 * Moves the track image between the device and a file, and erases it on the device. A download
 * uses the shared block loop from address 0 without feeding the grid. An erase works quarter by
 * quarter, one command per sector, and an upload erases the four quarters before writing the file
 * in acknowledged chunks. The click handlers hold the operation scope around this work, and
 * lastErase keeps one result per quarter for AllErased.
 */
#include "transfer/track_image.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "link/codes.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

namespace fs = std::filesystem;

TrackImage::TrackImage(Connection& connection, PointGrid& grid, OperationGuard& operations)
    : connection_(connection),
      link_(connection.link()),
      channel_(connection.channel()),
      form_(connection.form()),
      grid_(grid),
      operations_(operations) {}

// On a case-sensitive file system "Drimo_TRK_64KB.bin" and "Drimo_TRK_64KB.BIN"
// are still one file to this program: an existing spelling is reused.
std::string TrackImage::FileNamed(const std::string& name) const {
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // can hold.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(name);
  const fs::path exact = fs::path(folder) / name;
  std::error_code ec;
  // The exact spelling wins if it exists; the folder is scanned only when it does not. If the
  // folder cannot be read, the loop ends on ec and the exact path is returned, which is also the
  // name a new file gets.
  if (fs::exists(exact, ec)) return exact.string();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower(it->path().filename().string()) == wanted) return it->path().string();
  }
  return exact.string();
}

void TrackImage::TRK_DownloadClick() {
  OperationScope scope(operations_, form_, "TRK_Download");
  if (!scope) {
    lastOutcome = TransferOutcome::Refused;
    return;
  }
  RunDownload();
}

void TrackImage::RunDownload() {
  lastOutcome = TransferOutcome::Refused;
  lastSummary.clear();
  if (channel_.openPort == nullptr) {
    form_.MessageBox("Com Port Error!");
    return;
  }
  const std::string shown = kTrackImageDownloadName;
  bool cancelled = false;
  // The path may carry another spelling found on disk, while the question and the error message
  // show the fixed name.
  FILE* file = CreateDownloadFile(channel_, FileNamed(shown), shown, &cancelled);
  if (file == nullptr) {
    if (cancelled) lastOutcome = TransferOutcome::Cancelled;
    return;
  }
  const int64_t start = BeginBlockDownload(link_, kTrackImageBytes);

  BlockDownloadPlan plan;
  plan.startAddress = 0;
  plan.total = kTrackImageBytes;
  plan.blockSize = kTrackBlockSize;
  plan.budget = kTrackBlockBudget;
  plan.feed = nullptr;
  const BlockDownloadResult r = DownloadBlocks(link_, file, plan);

  const BlockDownloadEnd end = EndBlockDownload(link_, file, start, r, grid_.cum);
  lastSummary = end.summary;
  if (!end.ok) {
    form_.MemoLine("Failed to download TRK data!");
    form_.MessageBox("Drimo TRK Download failed!");
    lastOutcome = TransferOutcome::Failed;
  } else {
    lastOutcome = TransferOutcome::Complete;
  }
  CloseBlockDownload(form_, end.summary);
}

// Asks, then erases one quarter sector by sector, stopping at the first sector that stays
// unacknowledged; sectors before it are already erased by then. The hourglass is left on, so
// callers set the arrow again. quarter must be 0 to 3, as it is not checked here.
EraseOutcome TrackImage::EraseTrackQuarter(int quarter) {
  channel_.PumpMessages();
  if (channel_.openPort == nullptr) {
    form_.MessageBox("COM port access error");
    return EraseOutcome::NoPort;
  }
  if (!form_.AskYesNo("Clear Trk data?")) return EraseOutcome::Cancelled;
  form_.MemoLine("Clearing Trk data...");
  form_.SetCursor(CursorShape::Hourglass);
  channel_.ClearReceiveRing(*channel_.openPort);
  for (uint32_t s = 0; s < kTrackQuarterBytes / kTrackSectorBytes; ++s) {
    // Sectors are numbered from the start of their quarter, so the quarter's own offset is added:
    // sector 0 of quarter 2 lies two whole quarters into the image.
    const uint32_t address = static_cast<uint32_t>(quarter) * kTrackQuarterBytes + s * kTrackSectorBytes;
    // Least significant byte first, whatever the host's byte order: address 0x00012345 goes out as
    // 45 23 01 00.
    const uint8_t data[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    bool acked = false;
    // The same sector address is sent again until it is acknowledged, the attempts run out, or an
    // abort is requested.
    for (int attempt = 0; attempt < kSectorEraseAttempts && !acked; ++attempt) {
      link_.SendPacket(channel_.openPort, CMD_TRK_ERASE, data, sizeof data);
      acked = link_.WaitForReply(channel_.openPort, RSP_ACK, kSectorEraseBudget) == 0;
      if (channel_.abortRequested) break;
    }
    if (!acked) {
      form_.MessageBox(" Erase Track:No ack!,retry faield ");
      return EraseOutcome::NoAck;
    }
  }
  return EraseOutcome::Erased;
}

void TrackImage::TRK_EraseClick() {
  OperationScope scope(operations_, form_, "TRK_Erase");
  if (!scope) {
    lastOutcome = TransferOutcome::Refused;
    return;
  }
  form_.SetEnabled("TRK_Erase", false);
  // Clears the results of an earlier run. Each quarter then asks its own question, so answering no
  // to one still leaves the others to be asked.
  lastErase.fill(EraseOutcome::NotRun);
  for (int q = 0; q < 4; ++q) lastErase[static_cast<size_t>(q)] = EraseTrackQuarter(q);
  form_.SetCursor(CursorShape::Arrow);
  form_.SetEnabled("TRK_Erase", true);
  lastOutcome = TransferOutcome::Complete;
}

// True only if all four quarters were erased in the last run; a quarter that was cancelled, or
// that never ran, counts against it.
bool TrackImage::AllErased() const {
  for (EraseOutcome e : lastErase)
    if (e != EraseOutcome::Erased) return false;
  return true;
}

EraseOutcome TrackImage::EraseQuarterClick(int quarter) {
  OperationScope scope(operations_, form_, "TRK_Erase");
  // The range is tested before the address is formed, because a quarter of -1 would turn into a
  // huge unsigned offset. The caller gets NotRun both for this and for a refused scope, and
  // neither lastErase nor lastOutcome changes.
  if (!scope || quarter < 0 || quarter > 3) return EraseOutcome::NotRun;
  const EraseOutcome outcome = EraseTrackQuarter(quarter);
  form_.SetCursor(CursorShape::Arrow);
  return outcome;
}

void TrackImage::TRK_UploadClick() {
  OperationScope scope(operations_, form_, "TRK_Upload");
  if (!scope) {
    lastOutcome = TransferOutcome::Refused;
    return;
  }
  RunUpload();
}

void TrackImage::RunUpload() {
  lastOutcome = TransferOutcome::Refused;
  lastErase.fill(EraseOutcome::NotRun);
  // The file is loaded and its size checked before anything is erased, so a missing or wrongly
  // sized file costs the device none of its track data.
  const LoadedFile image = LoadWholeFile(FileNamed(kTrackImageUploadName));
  if (image.code != kLoadOk) {
    form_.MessageBox("Load trk file(64K bin) failed!");
    return;
  }
  if (image.length != kTrackImageBytes) {
    form_.MessageBox("Load trk file(64K bin) file size error!");
    return;
  }
  for (int q = 0; q < 4; ++q) lastErase[static_cast<size_t>(q)] = EraseTrackQuarter(q);
  if (channel_.openPort == nullptr) {
    form_.MessageBox("Com Port Error!");
    return;
  }
  form_.SetCursor(CursorShape::Hourglass);
  channel_.ClearReceiveRing(*channel_.openPort);
  char line[64];
  std::snprintf(line, sizeof line, "Start uploading(%u bytes)...", kTrackImageBytes);
  form_.MemoLine(line);

  // address and sent grow as remaining shrinks, so sent + remaining is the image size at the top
  // of every pass. address is both the target on the device and the offset in the file, as the
  // image starts at 0.
  uint32_t address = 0, sent = 0, remaining = kTrackImageBytes;
  // Six bytes of address and length, followed by the chunk itself.
  uint8_t request[6 + kTrackChunkBytes];
  while (remaining != 0) {
    const uint16_t length =
        static_cast<uint16_t>(remaining < kTrackChunkBytes ? remaining : kTrackChunkBytes);
    PutReadRequest(request, address, length);  // same address/length layout
    for (uint16_t i = 0; i < length; ++i) request[6 + i] = image.data[address + i];
    bool acked = false;
    for (int attempt = 1; attempt <= kChunkAttempts; ++attempt) {
      // Only the filled part is sent; the last chunk may be shorter than the buffer.
      link_.SendPacket(channel_.openPort, CMD_TRK_WRITE, request, static_cast<uint16_t>(6 + length));
      if (link_.WaitForReply(channel_.openPort, RSP_ACK, kChunkAckBudget) == 0) {
        acked = true;
        break;
      }
      form_.MemoLine("Timeout:No ack");
      // The pause only makes sense ahead of another attempt, so it is skipped after the last one
      // and after an abort.
      if (attempt < kChunkAttempts && !channel_.abortRequested) channel_.clock().Sleep(kChunkRetryPauseMs);
      if (channel_.abortRequested) break;
    }
    // No chunk may be left out: the first one without an acknowledgement ends the upload, and the
    // non-zero remaining then marks it as failed.
    if (!acked) break;
    // Advanced only after the acknowledgement, so each retry above repeats the same bytes at the
    // same address.
    address += length;
    sent += length;
    remaining -= length;
    std::snprintf(line, sizeof line, "(%u/%u)", sent, kTrackImageBytes);
    form_.MemoLine(line);
  }
  if (remaining != 0) {
    form_.MemoLine("Failed to upload TRK data!");
    form_.MessageBox("Drimo TRK Upload  failed!");
    lastOutcome = TransferOutcome::Failed;
  } else {
    lastOutcome = TransferOutcome::Complete;
  }
  form_.SetCursor(CursorShape::Arrow);
}

}  // namespace kelvo
