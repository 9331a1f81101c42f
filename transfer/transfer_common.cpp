/*
 * Runs a block-wise download from the device into a file and reports on it. A caller obtains the
 * file from CreateDownloadFile, then calls BeginBlockDownload, DownloadBlocks, EndBlockDownload
 * and CloseBlockDownload in that order; the start reading of the first step and the result of the
 * loop are passed on to the closing one. The steps share the channel, its receive gauge and the
 * link counters. DownloadEnded turns the results into an outcome, and BlockSizeFromKbText checks a
 * block size typed in KB.
 */
#include "transfer/transfer_common.h"

#include <cstdio>
#include <filesystem>

#include "link/codes.h"
#include "link/little_endian.h"
#include "trackdata/sbp_record.h"

namespace kelvo {

std::string TransferSummary(uint32_t stored, uint32_t ms, unsigned rty, const LinkStats& stats,
                            uint32_t cum) {
  // Adding 1 keeps a run of 0 ms from dividing by zero. Bytes per millisecond equal KB per second,
  // so 65536 bytes in 2999 ms give 65536 / 3000 = 21 and a tenth of 218 % 10 = 8, shown as
  // "65KB,2.9sec,21.8KBPS".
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
  // One leading sign is allowed, so "+8" gives 8192 bytes. A negative number is parsed as well and
  // then refused as out of range rather than as malformed.
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return refuse("Block size: \"" + std::string(text) + "\" is not a whole number of KB.");
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9')
      return refuse("Block size: \"" + std::string(text) + "\" is not a whole number of KB.");
    // Digits stop counting once the value reaches a million, so a very long number cannot
    // overflow. It is far beyond 31 by then and fails the range check below.
    if (value < 1000000) value = value * 10 + (t[i] - '0');
  }
  if (t[0] == '-') value = -value;
  if (value < kMinBlockKb || value > kMaxBlockKb)
    return refuse("Block size: " + std::string(t) +
                  " KB is out of range; a block of 1 to 31 KB fits one reply.");
  // Cannot overflow after the range check: the largest result is 31 * 1024 = 31744.
  return static_cast<uint16_t>(value * 1024);
}

// Address 0x10000 with length 8192 becomes 00 00 01 00 00 20.
void PutReadRequest(uint8_t out[6], uint32_t address, uint16_t length) {
  PutLe32(out, address);
  PutLe16(out + 4, length);
}

uint32_t ElapsedMs(Clock& clock, int64_t start) {
  const int64_t ticks = clock.Counter() - start;
  const int64_t frequency = clock.Frequency();
  // A counter that has not advanced, or one without a usable frequency, counts as no time at all
  // instead of giving a negative or undefined result.
  if (ticks <= 0 || frequency <= 0) return 0;
  return static_cast<uint32_t>(static_cast<long double>(ticks) * 1000.0L /
                               static_cast<long double>(frequency));
}

FILE* CreateDownloadFile(SerialChannel& channel, const std::string& path, const std::string& shown,
                         bool* cancelled, std::optional<bool> overwrite) {
  Feedback& form = channel.form();
  *cancelled = false;
  std::error_code ec;
  // Asked before fopen, because "wb" empties an existing file at once. With ec, a failing lookup
  // does not throw but counts as "does not exist", and fopen then decides.
  if (std::filesystem::exists(std::filesystem::path(path), ec)) {
    // A given overwrite answers the question without a dialog; value_or only covers the case in
    // which the user is about to be asked.
    bool yes = overwrite.value_or(false);
    if (!overwrite) {
      yes = form.AskYesNo(shown + " exists!\r\nOverwrite?");
      channel.PumpMessages();
    }
    if (!yes) {
      *cancelled = true;
      return nullptr;
    }
  }
  // An empty path is not tried but reports the same failure as a file that cannot be created. The
  // caller owns the returned file until EndBlockDownload closes it.
  FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (file == nullptr) form.MessageBox("Create file " + shown + " failed!");
  return file;
}

// The order of the tests ranks the causes: a failed write is reported even when an abort was
// requested too. With neither of them and nothing remaining, only the close can have failed. The
// file name is left for the caller to fill in.
DownloadResult DownloadEnded(const BlockDownloadResult& result, const BlockDownloadEnd& end,
                             bool aborted) {
  DownloadResult ended;
  ended.bytesKept = result.stored;
  ended.summary = end.summary;
  if (end.ok) {
    ended.outcome = Outcome::Done;
  } else if (result.writeFailed) {
    ended.outcome = Outcome::Failed;
    ended.detail = "the file could not take a block";
  } else if (aborted) {
    ended.outcome = Outcome::Cancelled;
    ended.detail = "stopped";
  } else if (result.remaining == 0) {
    ended.outcome = Outcome::Failed;
    ended.detail = "the file could not be closed";
  } else {
    ended.outcome = Outcome::NoAnswer;
    ended.detail = "stopped after " + std::to_string(result.stored) + " bytes";
  }
  return ended;
}

int64_t BeginBlockDownload(PacketLink& link, uint32_t total) {
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  // The port is dereferenced without a test, so callers must have checked openPort first.
  SerialPort& port = *channel.openPort;
  channel.ClearReceiveRing(port);
  form.MemoLine(".........");
  link.ResetLinkStats();
  form.SetCursor(CursorShape::Hourglass);
  const int64_t start = channel.clock().Counter();
  channel.ClearReceiveRing(port);
  char line[64];
  std::snprintf(line, sizeof line, "Start downloading(%u bytes)...", total);
  form.MemoLine(line);
  form.receiveGauge.SetMaxValue(static_cast<int>(total));
  form.receiveGauge.SetProgress(0);
  // The tag is 0 while a transfer runs; CloseBlockDownload sets it back to 1.
  form.receiveGauge.SetTag(0);
  return start;
}

BlockDownloadEnd EndBlockDownload(PacketLink& link, FILE* file, const std::string& path, int64_t start,
                                  const BlockDownloadResult& result, uint32_t cum, uint32_t kept) {
  SerialChannel& channel = link.channel();
  // Closed before any cutting, since buffered bytes written out by fclose could otherwise lengthen
  // the file again. The handle is gone afterwards, whatever the result.
  const bool closed = std::fclose(file) == 0;
  if (result.writeFailed || !closed) {
    // A block that could not be written whole is cut off again.
    std::error_code ec;
    // With three blocks of 8192 stored and part of a fourth written, the file is cut to 24576
    // bytes. In an appended file the kept bytes are added, or the cut would take older data.
    std::filesystem::resize_file(std::filesystem::path(path), kept + result.stored, ec);
  }
  const uint32_t ms = ElapsedMs(channel.clock(), start);
  BlockDownloadEnd end;
  end.summary = TransferSummary(result.stored, ms, result.rty, link.stats, cum);
  channel.form().MemoLine(end.summary);
  end.ok = result.Complete() && closed;
  return end;
}

void CloseBlockDownload(Feedback& form, const std::string& summary) {
  form.PortMemoLine(summary);
  form.receiveGauge.SetTag(1);
  form.SetCursor(CursorShape::Arrow);
}

BlockDownloadResult DownloadBlocks(PacketLink& link, FILE* file, const BlockDownloadPlan& plan) {
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  BlockDownloadResult r;
  r.remaining = plan.total;
  uint32_t address = plan.startAddress;
  // Counts down over replies of the wrong length and is refilled by each accepted block: eight in
  // a row are tolerated, the ninth ends the run.
  int wrongLengthLeft = kMaxWrongLengthRepeats;
  char line[64];

  while (r.remaining != 0) {
    // The last request shrinks to what is left: 20000 bytes in blocks of 8192 are asked for as
    // 8192, 8192 and 3616.
    const uint16_t length =
        static_cast<uint16_t>(r.remaining < plan.blockSize ? r.remaining : plan.blockSize);
    uint8_t request[6];
    PutReadRequest(request, address, length);

    bool answered = false;
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
      // Read again for each attempt rather than once per run; the clearing after a timeout also
      // tests openPort for null before using it.
      SerialPort* port = channel.openPort;
      link.SendPacket(port, CMD_READ_BLOCK, request, sizeof request);
      if (link.WaitForReply(port, RSP_BLOCK_DATA, plan.budget) == 0) {
        answered = true;
        break;
      }
      // An abort is no timeout: nothing more is sent, nothing is counted.
      if (channel.abortRequested) break;
      std::snprintf(line, sizeof line, "Timeout:No ack,retry..%u",
                    static_cast<unsigned>(link.stats.packetsInWait));
      form.MemoLine(line);
      ++r.rty;
      form.receiveGauge.SetProgress(static_cast<int>(r.stored));
      if (channel.openPort != nullptr) channel.ClearReceiveRing(*channel.openPort);
      // The reply may still come: it must not be taken for the next attempt's
      // answer (nor, after the last attempt, for a later request's).
      const bool settled = link.SettleLine(channel.openPort);
      form.receiveGauge.SetProgress(static_cast<int>(r.stored));
      if (!settled) {
        // lineLost is kept for a line that could not be settled; if an abort was requested, the
        // run stops without setting it.
        r.lineLost = !channel.abortRequested;
        break;
      }
    }
    if (!answered) break;

    // The reply length includes the code byte in front of the data, so a request for 8192 bytes is
    // answered by 8193.
    if (link.ReplyLength() == static_cast<uint32_t>(length) + 1) {
      // Pushed to the file block by block: what a failed write leaves behind
      // is cut off when the file is closed (EndBlockDownload).
      if (std::fwrite(link.ReplyData(), 1, length, file) != length || std::fflush(file) != 0) {
        r.writeFailed = true;
        break;
      }
      // Fed after the write, so the grid receives no block that the file refused.
      if (plan.feed != nullptr) plan.feed->FillPointGrid(link.ReplyData(), length / kSbpRecordSize);
      address += length;
      r.stored += length;
      r.remaining -= length;
      wrongLengthLeft = kMaxWrongLengthRepeats;
      std::snprintf(line, sizeof line, "(%u/%u)", r.stored, plan.total);
      form.MemoLine(line);
    } else {
      // A reply of another length is no answer to this request; it may be
      // one to an earlier request, with this one's answer still to come.
      // A device that keeps answering with another length would keep the run
      // going for ever.
      if (wrongLengthLeft-- == 0) break;
      form.receiveGauge.SetProgress(static_cast<int>(r.stored));
      if (!link.SettleLine(channel.openPort)) {
        r.lineLost = !channel.abortRequested;
        break;
      }
    }
    form.receiveGauge.SetProgress(static_cast<int>(r.stored));
  }
  return r;
}

}  // namespace kelvo
