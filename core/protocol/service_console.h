// The raw hexadecimal console: a typed line is parsed into bytes and sent as
// it is, with no framing; the port is then read for a while so that the
// receive dump shows the device's answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feedback/operation_result.h"
#include "protocol/packet_link.h"

namespace kelvo {

// The longest command text the console takes (its echo must fit beside it).
inline constexpr size_t kMaxConsoleText = 121;

// Blank, comma and 'x' separate; other non-hex characters are skipped; hex
// digits pair up into bytes left to right; a lone last digit is dropped.
std::vector<uint8_t> ParseHexCommand(const std::string& text);

// The box shown for a command text the console does not take (one longer
// than kMaxConsoleText); empty when the text is taken.
std::string ConsoleTextRefusal(const std::string& commandText);

enum class ConsoleOutcome {
  Sent,           // the bytes went out, then the port was read
  NothingToSend,  // no complete hex pair; the port was read all the same
  PortNotOpen,    // "Port not enabled error!"
  Refused,        // too long: the box, nothing sent, no wait
};

// How a console line ended: in the shared vocabulary (Done, NoData,
// NoPort, Refused) with its box, and as the console tells it.
struct ConsoleResult : OperationResult {
  ConsoleOutcome console = ConsoleOutcome::Sent;
};

// Sends the command line on the open port (TX button).
ConsoleResult TXClick(PacketLink& link, const std::string& commandText);

// Sends `bytes` as they are on the open port, with the echo of
// `commandText` and of the bytes themselves in the receive dump, then reads
// the port for about 1.4 s. TXClick after its parse; the command line with
// its own, stricter parse.
ConsoleResult SendConsoleBytes(PacketLink& link, const std::string& commandText,
                                const std::vector<uint8_t>& bytes);

// The bytes as the dump shows them: two upper-case hex digits and a blank each.
std::string ConsoleHexText(const std::vector<uint8_t>& bytes);

}  // namespace kelvo
