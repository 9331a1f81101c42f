/*
 * Turns a typed line of hex digits into raw bytes, sends them and reads the port afterwards.
 * TXClick checks the port and the text length, parses, and passes the bytes to SendConsoleBytes,
 * which can also be called with bytes parsed elsewhere. Each way out goes through Ended, which
 * sets the shared outcome and the console's own together.
 */
#include "protocol/service_console.h"

namespace kelvo {

std::vector<uint8_t> ParseHexCommand(const std::string& text) {
  std::vector<uint8_t> bytes;
  int pending = -1;
  for (char c : text) {
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      // The waiting digit survives a skipped character, so "A,0" yields the single byte A0.
      continue;  // blank, comma, x and anything else
    }
    if (pending < 0) {
      pending = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(pending * 16 + value));
      pending = -1;
    }
  }
  return bytes;
}

// The limit is written out in the message, so it has to change together with kMaxConsoleText.
std::string ConsoleTextRefusal(const std::string& commandText) {
  if (commandText.size() <= kMaxConsoleText) return {};
  return "Command line too long: at most 121 characters are accepted. Nothing was sent.";
}

namespace {

// Keeps the two outcome fields in step; an empty box text adds no box.
ConsoleResult Ended(ConsoleOutcome console, std::string box = {}) {
  ConsoleResult result;
  switch (console) {
    case ConsoleOutcome::Sent: result.outcome = Outcome::Done; break;
    case ConsoleOutcome::NothingToSend: result.outcome = Outcome::NoData; result.detail = "no complete hex pair"; break;
    case ConsoleOutcome::PortNotOpen: result.outcome = Outcome::NoPort; break;
    case ConsoleOutcome::Refused: result.outcome = Outcome::Refused; result.detail = "line too long"; break;
  }
  result.console = console;
  if (!box.empty()) result.boxes.push_back(std::move(box));
  return result;
}

}  // namespace

ConsoleResult TXClick(PacketLink& link, const std::string& commandText) {
  SerialChannel& channel = link.channel();
  if (channel.openPort == nullptr) return Ended(ConsoleOutcome::PortNotOpen, "Port not enabled error!");
  if (const std::string refusal = ConsoleTextRefusal(commandText); !refusal.empty())
    return Ended(ConsoleOutcome::Refused, refusal);
  // At most 121 characters reach this point, so at most 60 bytes are sent.
  return SendConsoleBytes(link, commandText, ParseHexCommand(commandText));
}

std::string ConsoleHexText(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
    text += ' ';
  }
  return text;
}

ConsoleResult SendConsoleBytes(PacketLink& link, const std::string& commandText,
                               const std::vector<uint8_t>& bytes) {
  SerialChannel& channel = link.channel();
  Feedback& form = channel.form();
  // Checked again because callers may come here without TXClick.
  if (channel.openPort == nullptr) return Ended(ConsoleOutcome::PortNotOpen, "Port not enabled error!");
  if (!bytes.empty()) {
    channel.WriteBytes(channel.openPort, bytes.data(), static_cast<uint16_t>(bytes.size()));
    // What was typed, and what of it went out: the two may differ
    // ("0xA0 0xA2" sends 0A 00 A2).
    form.ConsoleEcho("\r\nT:" + commandText + "\r\nTX:" + ConsoleHexText(bytes) + "\r\n");
  }
  // Both waits run even when there was nothing to send, so the line can be used just to listen.
  // The echo comes first, which puts it ahead of the answer in the dump.
  link.WaitForReply(channel.openPort, 255, 200);
  link.WaitForReply(channel.openPort, 255, 1200);
  return Ended(bytes.empty() ? ConsoleOutcome::NothingToSend : ConsoleOutcome::Sent);
}

}  // namespace kelvo
