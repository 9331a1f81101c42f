#include "transfer/transfer_common.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "protocol/codes.h"
#include "protocol/little_endian.h"
#include "files/file_kind.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

std::string TransferSummary(uint32_t stored, uint32_t ms, unsigned rty, const LinkStats& stats,
                            uint32_t cum) {
  const uint64_t divisor = static_cast<uint64_t>(ms) + 1;
  char text[200];
  std::snprintf(text, sizeof text,
                "===Summary===\r\n%uKB,%u.%01usec,%u.%01uKBPS,rty%u,Ecks=%u,Ea0=%u,Elen=%u "
                "cum=%08xh\r\n",
                stored / 1000, ms / 1000, (ms % 1000) / 100,
                static_cast<unsigned>(stored / divisor),
                static_cast<unsigned>((static_cast<uint64_t>(stored) * 10 / divisor) % 10), rty,
                static_cast<unsigned>(stats.Ecks), static_cast<unsigned>(stats.Ea0),
                static_cast<unsigned>(stats.Elen), cum);
  return text;
}

std::optional<uint16_t> BlockSizeFromKbText(std::string_view text, std::string* why) {
  auto refuse = [&](const std::string& reason) -> std::optional<uint16_t> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  const std::string_view t = text.substr(b, e - b);
  if (t.empty()) return refuse("Block size: enter a whole number of KB from 1 to 31.");
  long value = 0;
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return refuse("Block size: \"" + std::string(text) + "\" is not a whole number of KB.");
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9')
      return refuse("Block size: \"" + std::string(text) + "\" is not a whole number of KB.");
    if (value < 1000000) value = value * 10 + (t[i] - '0');
  }
  if (t[0] == '-') value = -value;
  if (value < kMinBlockKb || value > kMaxBlockKb)
    return refuse("Block size: " + std::string(t) +
                  " KB is out of range; a block of 1 to 31 KB fits one reply.");
  return static_cast<uint16_t>(value * 1024);
}

void PutReadRequest(uint8_t out[6], uint32_t address, uint16_t length) {
  PutLe32(out, address);
  PutLe16(out + 4, length);
}

uint32_t ElapsedMs(Clock& clock, int64_t start) {
  const int64_t ticks = clock.Counter() - start;
  const int64_t frequency = clock.Frequency();
  if (ticks <= 0 || frequency <= 0) return 0;
  return static_cast<uint32_t>(static_cast<long double>(ticks) * 1000.0L /
                               static_cast<long double>(frequency));
}

bool MayReplace(SerialChannel& channel, const std::string& path, const std::string& shown, bool* cancelled,
                std::optional<bool> overwrite, StagedFile& staged) {
  Feedback& form = channel.form();
  *cancelled = false;
  staged.target = path;
  staged.part = path + ".part";
  // A FIFO would block the download until someone reads it, a device or a
  // folder cannot hold the log: refused before anything is asked.
  const std::string notRegular = NonRegularKind(path);
  if (!notRegular.empty()) {
    staged.box = "Create file " + shown + " failed!\r\n" + shown + " is " + notRegular + ", not a regular file";
    return false;
  }
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(path), ec)) {
    staged.targetExisted = true;
    bool yes = overwrite.value_or(false);
    if (!overwrite) yes = form.Ask(shown + " exists!\r\nOverwrite?");
    if (!yes) {
      *cancelled = true;
      return false;
    }
  }
  return true;
}

bool CreatePart(SerialChannel& channel, StagedFile& staged, const std::string& shown) {
  const bool partUsable = NonRegularKind(staged.part).empty();
  errno = 0;
  staged.file = staged.target.empty() || !partUsable ? nullptr : std::fopen(staged.part.c_str(), "wb");
  if (staged.file == nullptr) {
    // The cause on a line of its own under the box's text.
    const int error = errno;
    staged.box = "Create file " + shown + " failed!" + (error != 0 ? "\r\n" + FileErrorCause(error) : std::string());
    return false;
  }
  staged.continued = 0;
  return true;
}

StagedFile CreateDownloadFile(SerialChannel& channel, const std::string& path, const std::string& shown,
                              bool* cancelled, std::optional<bool> overwrite) {
  StagedFile staged;
  if (MayReplace(channel, path, shown, cancelled, overwrite, staged)) CreatePart(channel, staged, shown);
  return staged;
}

bool OpenPartToContinue(SerialChannel& channel, StagedFile& staged, uint32_t bytes, const std::string& shown) {
  errno = 0;
  staged.file = NonRegularKind(staged.part).empty() ? std::fopen(staged.part.c_str(), "ab") : nullptr;
  if (staged.file == nullptr) {
    const int error = errno;
    staged.box = "Create file " + shown + " failed!" + (error != 0 ? "\r\n" + FileErrorCause(error) : std::string());
    return false;
  }
  staged.continued = bytes;
  return true;
}

StagedEnd FinishStagedFile(const StagedFile& staged, bool complete, uint32_t bytes, const std::string& shown,
                           const std::string& nothingWhy) {
  namespace fs = std::filesystem;
  StagedEnd end;
  std::error_code ec;
  if (bytes == 0) {
    fs::remove(staged.part, ec);
    end.note = shown + (staged.targetExisted ? " was left as it was: " : " was not created: ") + nothingWhy;
    return end;
  }
  if (!complete && staged.targetExisted) {
    // The earlier file stays whole; what this run got waits beside it.
    end.file = staged.part;
    end.untouched = staged.target;
    return end;
  }
  // rename() replaces the target in one step where the system can; where it
  // cannot (a target held open on Windows), the part stays and says so.
  fs::rename(staged.part, staged.target, ec);
  if (ec) {
    end.file = staged.part;
    if (staged.targetExisted) end.untouched = staged.target;
    end.note = "cannot rename " + staged.part + " to " + shown + ": " + ec.message();
    return end;
  }
  end.file = staged.target;
  end.renamed = complete;
  return end;
}

DownloadResult DownloadEnded(const BlockDownloadResult& result, const BlockDownloadEnd& end,
                             bool aborted) {
  DownloadResult ended;
  ended.bytesKept = result.stored;
  ended.summary = end.summary;
  ended.ms = end.ms;
  ended.retries = result.rty;
  if (end.ok) {
    ended.outcome = Outcome::Done;
  } else if (result.writeFailed) {
    ended.outcome = Outcome::Failed;
    ended.detail = "the file could not take a block";
    if (result.writeError != 0) ended.detail += ": " + FileErrorCause(result.writeError);
  } else if (aborted) {
    ended.outcome = Outcome::Cancelled;
    ended.detail = "stopped";
  } else if (result.garbled) {
    ended.outcome = Outcome::Failed;
    ended.detail = "the replies arrived corrupted (" + std::to_string(result.checksumErrors) + " checksum errors)";
    ended.continuable = true;
  } else if (result.disagreed) {
    ended.outcome = Outcome::Failed;
    ended.detail = "the reads of a block did not agree";
  } else if (result.portLost) {
    ended.outcome = Outcome::PortLost;
    ended.detail = "the port went away after " + std::to_string(result.stored) + " bytes";
    ended.continuable = true;
  } else if (result.remaining == 0) {
    ended.outcome = Outcome::Failed;
    ended.detail = "the file could not be closed";
  } else {
    ended.outcome = Outcome::NoAnswer;
    ended.detail = "stopped after " + std::to_string(result.stored) + " bytes";
    ended.continuable = true;
  }
  return ended;
}

std::string KeptWords(uint32_t bytes, const std::string& file, const std::string& untouched) {
  std::string words = "kept " + std::to_string(bytes) + " bytes (whole blocks) in " + file;
  if (!untouched.empty()) words += "; " + untouched + " was left as it was";
  return words;
}

std::string VerificationText(const BlockDownloadResult& result) {
  char text[160];
  std::snprintf(text, sizeof text, "Verified: %u blocks read again, %u of them differed and were read until two reads agreed",
                result.verifyReads, result.blocksCorrected);
  return text;
}

int64_t BeginBlockDownload(PacketLink& link, uint32_t total) {
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  SerialPort& port = *channel.openPort;
  channel.ClearReceiveRing(port);
  form.MemoLine(".........");
  link.ResetLinkStats();
  const int64_t start = channel.clock().Counter();
  channel.ClearReceiveRing(port);
  char line[64];
  std::snprintf(line, sizeof line, "Start downloading(%u bytes)...", total);
  form.MemoLine(line);
  form.receiveBar.SetMaxValue(static_cast<int>(total));
  form.receiveBar.SetProgress(0);
  form.receiveBar.SetCounting(true);
  return start;
}

BlockDownloadEnd EndBlockDownload(PacketLink& link, FILE* file, const std::string& path, int64_t start,
                                  const BlockDownloadResult& result, uint32_t cum, uint32_t kept) {
  SerialChannel& channel = link.channel();
  const bool closed = file != nullptr && std::fclose(file) == 0;
  if (result.writeFailed || !closed) {
    // A block that could not be written whole is cut off again.
    std::error_code ec;
    std::filesystem::resize_file(std::filesystem::path(path), kept + result.stored, ec);
  }
  const uint32_t ms = ElapsedMs(channel.clock(), start);
  BlockDownloadEnd end;
  end.ms = ms;
  end.summary = TransferSummary(result.stored, ms, result.rty, link.stats, cum);
  channel.form().MemoLine(end.summary);
  if (result.verifyReads > 0) channel.form().MemoLine(VerificationText(result));
  end.ok = result.Complete() && closed;
  return end;
}

void CloseBlockDownload(Feedback& form, const std::string& summary) {
  form.PortMemoLine(summary);
  form.receiveBar.SetCounting(false);
}

DownloadResult RunBlockDownload(PacketLink& link, const BlockDownloadJob& job) {
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  StagedFile* staged = job.plan.staged;
  const int64_t start = BeginBlockDownload(link, job.plan.total);
  if (job.begun) job.begun();
  FILE* file = staged ? staged->file : job.file;
  const BlockDownloadResult r = DownloadBlocks(link, file, job.plan);
  // Stopped in the middle of a block: the device may still send its rest,
  // which the next command must not meet.
  if (channel.abortRequested) channel.drainBeforeNextCommand = true;
  const BlockDownloadEnd end = EndBlockDownload(link, file, staged ? staged->part : job.path, start, r,
                                                job.sum ? job.sum->cum : r.byteSum, job.kept);
  if (staged) staged->file = nullptr;  // closed by EndBlockDownload
  DownloadResult result = DownloadEnded(r, end, channel.abortRequested);
  result.bytesKept = job.kept + r.stored;
  result.resumedFrom = job.kept;
  result.target = job.path;
  bool ok = end.ok;
  if (staged) {
    const std::string why = r.writeFailed ? "the first block could not be written" +
                                                (r.writeError != 0 ? " (" + FileErrorCause(r.writeError) + ")" : "")
                                          : "no block arrived";
    const StagedEnd finished = FinishStagedFile(*staged, end.ok, result.bytesKept, job.shown, why);
    if (!finished.note.empty()) form.MemoLine(finished.note);
    result.file = finished.file;
    result.untouched = finished.untouched;
    if (end.ok && !finished.renamed) {
      // Every byte arrived, but the file does not carry its name.
      ok = false;
      result.outcome = Outcome::Failed;
      result.detail = finished.note;
    }
  } else {
    result.file = job.path;
  }
  if (!ok && result.outcome == Outcome::Cancelled) {
    // Stopped on purpose: no failure, and the box says what was kept.
    result.boxes.push_back(std::string(job.cancelledBox) + ": " +
                           (result.file.empty() ? std::string("nothing was kept")
                                                : KeptWords(result.bytesKept, result.file, result.untouched)));
  } else if (!ok) {
    form.MemoLine(job.failedLine);
    result.boxes.push_back(job.failedBox);
  } else if (job.written) {
    job.written();
  }
  CloseBlockDownload(form, end.summary);
  return result;
}

namespace {

// The link's error counters moved since `seen` (and `seen` catches up).
bool LinkErrorsSince(const PacketLink& link, LinkStats& seen) {
  const LinkStats& now = link.stats;
  const bool moved = now.Ecks != seen.Ecks || now.Ea0 != seen.Ea0 || now.Elen != seen.Elen;
  seen = now;
  return moved;
}

// How asking for one block ended.
enum class BlockRead { Got, Stop };

// Asks for one block until a reply of its length arrives: two attempts per
// request ("Timeout:No ack,retry.." + the frame count per timeout), the line
// settled after every timeout and every reply of another length, at most
// kMaxWrongLengthRepeats replies of another length in a row. `errors` is set
// when a reply of another length came (a time-out alone garbles nothing).
BlockRead ReadBlock(PacketLink& link, const BlockDownloadPlan& plan, uint32_t address, uint16_t length,
                    BlockDownloadResult& r, std::vector<uint8_t>& out, bool& errors) {
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  uint8_t request[6];
  PutReadRequest(request, address, length);
  char line[64];
  for (int wrongLengthLeft = kMaxWrongLengthRepeats;;) {
    bool answered = false;
    int garbledLeft = kMaxGarbledAttempts;
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
      SerialPort* port = channel.openPort;
      link.SendPacket(port, CMD_READ_BLOCK, request, sizeof request);
      const uint32_t budget = PacketLink::ReplyBudget(port, plan.budget, length + 1u);
      const LinkStats before = link.stats;
      if (link.WaitForReply(port, RSP_BLOCK_DATA, budget) == 0) {
        answered = true;
        break;
      }
      // An abort is no timeout: nothing more is sent, nothing is counted.
      if (channel.abortRequested) return BlockRead::Stop;
      // Nor is a port that has gone away: no retry can reach the device.
      if (channel.PortLost()) {
        r.portLost = true;
        return BlockRead::Stop;
      }
      const bool garbled =
          link.stats.Ecks != before.Ecks || link.stats.Ea0 != before.Ea0 || link.stats.Elen != before.Elen;
      std::snprintf(line, sizeof line, "Timeout:No ack,retry..%u",
                    static_cast<unsigned>(link.stats.packetsInWait));
      form.MemoLine(line);
      ++r.rty;
      if (garbled) {
        errors = true;
        r.checksumErrors = link.stats.Ecks;
        // The device answered: this attempt does not count against the two.
        if (garbledLeft-- > 0) --attempt;
        r.garbled = true;
      } else {
        r.garbled = false;
      }
      form.receiveBar.SetProgress(static_cast<int>(r.accepted));
      if (channel.openPort != nullptr) channel.ClearReceiveRing(*channel.openPort);
      // The reply may still come: it must not be taken for the next attempt's
      // answer (nor, after the last attempt, for a later request's).
      const bool settled = link.SettleLine(channel.openPort);
      form.receiveBar.SetProgress(static_cast<int>(r.accepted));
      if (!settled) {
        r.lineLost = !channel.abortRequested;
        return BlockRead::Stop;
      }
    }
    if (!answered) return BlockRead::Stop;
    r.garbled = false;
    if (link.ReplyLength() == static_cast<uint32_t>(length) + 1) {
      out.assign(link.ReplyData(), link.ReplyData() + length);
      return BlockRead::Got;
    }
    // A reply of another length is no answer to this request; it may be
    // one to an earlier request, with this one's answer still to come.
    // A device that keeps answering with another length would keep the run
    // going for ever.
    errors = true;
    if (wrongLengthLeft-- == 0) return BlockRead::Stop;
    form.receiveBar.SetProgress(static_cast<int>(r.accepted));
    if (!link.SettleLine(channel.openPort)) {
      r.lineLost = !channel.abortRequested;
      return BlockRead::Stop;
    }
  }
}

// Reads the block again until two reads in a row agree; `block` is the
// first read and becomes the agreed bytes. The packet checksum is a plain
// sum, so two bit errors that cancel out pass it: only a second read shows
// them. False when the reads did not agree within kMaxVerifyReads, or the
// block could not be read again.
bool ReadUntilTwoAgree(PacketLink& link, const BlockDownloadPlan& plan, uint32_t address,
                       BlockDownloadResult& r, std::vector<uint8_t>& block) {
  const auto length = static_cast<uint16_t>(block.size());
  // The bytes read again are no progress: the gauge holds still meanwhile
  // and moves on with the blocks stored.
  ProgressBar& gauge = link.channel().form().receiveBar;
  const bool counting = gauge.Counting();
  gauge.SetCounting(false);
  struct Restore {
    ProgressBar& gauge;
    bool counting;
    ~Restore() { gauge.SetCounting(counting); }
  } restore{gauge, counting};
  std::vector<uint8_t> again;
  bool differed = false;
  for (int read = 0; read < kMaxVerifyReads; ++read) {
    bool errors = false;
    if (ReadBlock(link, plan, address, length, r, again, errors) != BlockRead::Got) return false;
    ++r.verifyReads;
    if (again == block) {
      if (differed) ++r.blocksCorrected;
      return true;
    }
    differed = true;
    block.swap(again);
  }
  r.disagreed = true;
  return false;
}

}  // namespace

BlockDownloadResult DownloadBlocks(PacketLink& link, FILE* file, const BlockDownloadPlan& plan) {
  if (plan.staged != nullptr) file = plan.staged->file;
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  BlockDownloadResult r;
  r.remaining = plan.total;
  uint32_t address = plan.startAddress;
  char line[64];
  // Once a checksum, length, noise or time-out error has been seen, every
  // block is read a second time and compared, and so is the block before the
  // first error: to make that possible, each block waits in `pending` until
  // the next one has arrived before it goes to the file and the grid.
  bool verifying = plan.verifyAll;
  LinkStats seen = link.stats;
  std::vector<uint8_t> pending, block;
  uint32_t pendingAddress = 0;
  bool pendingVerified = false;

  auto store = [&]() -> bool {
    if (pending.empty()) return true;
    const auto length = static_cast<uint16_t>(pending.size());
    // Pushed to the file block by block: what a failed write leaves behind
    // is cut off when the file is closed (EndBlockDownload).
    errno = 0;
    if (std::fwrite(pending.data(), 1, length, file) != length || std::fflush(file) != 0) {
      r.writeFailed = true;
      r.writeError = errno;
      return false;
    }
    if (plan.feed != nullptr) plan.feed->FillPointGrid(pending.data(), length / kSbpRecordSize);
    for (const uint8_t b : pending) r.byteSum += b;
    r.stored += length;
    pending.clear();
    return true;
  };

  while (r.remaining != 0) {
    const uint16_t length =
        static_cast<uint16_t>(r.remaining < plan.blockSize ? r.remaining : plan.blockSize);
    bool errors = false;
    if (ReadBlock(link, plan, address, length, r, block, errors) != BlockRead::Got) break;
    if (LinkErrorsSince(link, seen)) errors = true;
    if (errors && !verifying) {
      verifying = true;
      // The block before the first error may hold an error that passed.
      if (!pending.empty() && !pendingVerified && !ReadUntilTwoAgree(link, plan, pendingAddress, r, pending))
        break;
    }
    if (verifying && !ReadUntilTwoAgree(link, plan, address, r, block)) break;
    if (!store()) break;
    pending.swap(block);
    pendingAddress = address;
    pendingVerified = verifying;
    address += length;
    r.accepted += length;
    r.remaining -= length;
    std::snprintf(line, sizeof line, "(%u/%u)", r.accepted, plan.total);
    form.MemoLine(line);
    form.receiveBar.SetProgress(static_cast<int>(r.accepted));
  }
  // The last block that arrived whole goes to the file whatever ended the run.
  if (!r.writeFailed) store();
  r.remaining = plan.total - r.stored;
  form.receiveBar.SetProgress(static_cast<int>(r.stored));
  return r;
}

}  // namespace kelvo
