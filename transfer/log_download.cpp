/*
 * Downloads the device's logged points into a file and feeds them to the point grid as they
 * arrive. RunDownload takes the size from deviceInfo.pointsLogged, checks it, and then drives the
 * shared block download steps; the partial download works by lowering that count for the length of
 * one run. The file name comes from Edit_Filename, which Browse fills in, and the block size from
 * the blockSize member, which the size button sets. Both are copied when a run starts, so changing
 * them affects the next run only.
 */
#include "transfer/log_download.h"

#include <cstdio>
#include <filesystem>

#include "link/codes.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

namespace fs = std::filesystem;

OpenFileRequest SbpFileRequest() {
  OpenFileRequest r;
  r.filter = "*.sbp";
  r.initialName = "*.sbp";
  r.defaultExtension = "sbp";
  r.folderMustExist = true;
  r.fileMustExist = false;
  return r;
}

LogDownload::LogDownload(Connection& connection, PointGrid& grid, OperationGuard& operations)
    : connection_(connection),
      link_(connection.link()),
      channel_(connection.channel()),
      form_(connection.form()),
      grid_(grid),
      operations_(operations) {}

void LogDownload::Button_downloadlogClick() {
  OperationScope scope(operations_, form_, "Download Data");
  if (!scope) {
    lastOutcome = TransferOutcome::Refused;
    return;
  }
  RunDownload();
}

void LogDownload::Button_DownloadxClick() {
  OperationScope scope(operations_, form_, "Download first N");
  if (!scope) {
    lastOutcome = TransferOutcome::Refused;
    return;
  }
  form_.SetEnabled("Button_Downloadx", false);
  // RunDownload has no size parameter and reads pointsLogged, so the reduced count is put there
  // and the real one restored afterwards. Leaving between the two would make the device's log look
  // shorter than it is.
  const uint32_t remembered = connection_.deviceInfo.pointsLogged;
  int position = form_.ItemIndex("TrackBar_Download");
  if (position < 1) position = 1;
  if (position > 100) position = 100;
  // The slider position is a percentage and the result is rounded down: 1234 points at 25 give
  // 308. The product needs 64 bits, as 50,000,000 points times 100 no longer fit in 32. A tiny log
  // can come out as 0 (3 points at 25), which RunDownload answers with "No log data!".
  connection_.deviceInfo.pointsLogged =
      static_cast<uint32_t>(static_cast<uint64_t>(remembered) * static_cast<uint64_t>(position) / 100);
  RunDownload();
  connection_.deviceInfo.pointsLogged = remembered;
  form_.SetEnabled("Button_Downloadx", true);
}

// Returns nullopt when the log may be downloaded, otherwise the text to show. The byte count is
// formed in 64 bits so that an absurd point count cannot wrap round to a small size that passes;
// the later 32-bit total in RunDownload relies on this check.
std::optional<std::string> LogSizeRefusal(uint32_t points, uint32_t capacity) {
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

void LogDownload::RunDownload() {
  // Refused stands until something replaces it, so the early returns below need not set an
  // outcome, and results of an earlier run are gone before the first check.
  lastOutcome = TransferOutcome::Refused;
  lastStored = 0;
  lastFile.clear();
  lastSummary.clear();
  const uint32_t points = connection_.deviceInfo.pointsLogged;
  if (points == 0) {
    form_.MessageBox("No log data!");
    return;
  }
  if (const auto refusal = LogSizeRefusal(points, connection_.deviceInfo.logCapacity)) {
    form_.MessageBox(*refusal);
    return;
  }
  form_.SetText("Label_convert_statistic", "");
  if (channel_.openPort == nullptr) {
    form_.MessageBox("Com Port Error!");
    return;
  }
  // The file of this run: Browse may put another name into Edit_Filename
  // while the run goes on.
  const std::string name = form_.Text("Edit_Filename");
  bool cancelled = false;
  FILE* file = CreateDownloadFile(channel_, name, name, &cancelled);
  if (file == nullptr) {
    if (cancelled) lastOutcome = TransferOutcome::Cancelled;
    return;
  }
  lastFile = name;

  const uint32_t total = static_cast<uint32_t>(points * kSbpRecordSize);  // fits: checked above
  const int64_t start = BeginBlockDownload(link_, total);
  // Called without data and with the count of the whole log, before DownloadBlocks hands over real
  // blocks with their own counts.
  grid_.FillPointGrid(nullptr, points);

  BlockDownloadPlan plan;
  plan.startAddress = kLogBaseAddress;
  plan.total = total;
  plan.blockSize = blockSize;
  // The wait grows with the block: 8192 bytes allow 500 polls, the largest setting of 31744 bytes
  // allows 1750.
  plan.budget = ReplyBudgetFor(blockSize);
  plan.feed = &grid_;
  const BlockDownloadResult r = DownloadBlocks(link_, file, plan);

  // Closes the file, so it must not be touched afterwards. grid_.cum is read only now, after the
  // last block has been fed.
  const BlockDownloadEnd end = EndBlockDownload(link_, file, name, start, r, grid_.cum);
  lastStored = r.stored;
  lastSummary = end.summary;
  if (!end.ok) {
    form_.MemoLine("Failed to download log data!");
    form_.MessageBox("Download failed!");
    lastOutcome = TransferOutcome::Failed;
  } else {
    form_.SetEnabled("StringGrid1", true);
    form_.SetText("Edit_StringGrid", name);
    form_.SetEnabled("BitBtn_MapView", true);
    lastOutcome = TransferOutcome::Complete;
  }
  CloseBlockDownload(form_, end.summary);
}

// Edit_Filename keeps its old text when there is no chooser, nothing is chosen, or the folder does
// not exist.
void LogDownload::Button_BrowseClick(const OpenFileChooser& chooser) {
  if (!chooser) return;
  const OpenFileRequest request = SbpFileRequest();
  std::string chosen = chooser(request);
  if (chosen.empty()) return;
  fs::path p(chosen);
  // Only a name without an extension is completed: "run1" becomes "run1.sbp", while "run1.txt"
  // stays as it is.
  if (!p.has_extension()) p += "." + request.defaultExtension;
  std::error_code ec;
  // A bare file name has an empty parent path, which would fail the directory test, so the current
  // folder is tested instead.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (request.folderMustExist && !fs::is_directory(folder, ec)) return;
  form_.SetText("Edit_Filename", p.string());
}

void LogDownload::Button_PK_sizeClick() {
  const std::string text = form_.Text("Edit_pk_size");
  std::string why;
  // A refused text leaves blockSize alone, and the message joins the reason to the size still in
  // force.
  const auto size = BlockSizeFromKbText(text, &why);
  if (!size) {
    char keep[64];
    std::snprintf(keep, sizeof keep, " The block size stays %u KB.", blockSize / 1024u);
    form_.MessageBox(why + keep);
    return;
  }
  blockSize = *size;
  form_.MemoLine("PKSIZE" + text + "KB");
  form_.MessageBox("32");
}

}  // namespace kelvo
