// The plain words after a log download: one line with what the file holds
// and how the transfer went, and, when it stopped early, the command that
// continues it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/transfer_common.h"

namespace kelvo::cli {

// "300 points, 2024-05-29 10:11:12 to 2024-05-29 10:16:11 UTC, 9600 bytes in
// 1.2 s (7.8 KB/s), 0 retries". `bytes` are the records of the log file as
// it is now; the transfer figures are those of this run. A run shorter than
// 0.1 s gives no rate, and a log without a valid time no span.
std::string DownloadReportLine(const std::vector<uint8_t>& bytes, uint32_t transferred, uint32_t ms,
                               unsigned retries);

// The command line that continues `file` from where it stopped:
// "kelvo --port COM3 download -o log.sbp --resume" with the options of this
// run that shape the transfer (rate, block size) and a word quoted where the
// shell would split it.
std::string ResumeCommand(const std::string& port, long baud, const std::string& file,
                          const std::string& blockKb);

}  // namespace kelvo::cli
