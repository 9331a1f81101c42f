// The commands that have a result, one case each: the device's options, the
// arguments, the exit code, and what standard output, standard error and the
// --json document must hold.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim_harness.h"

namespace kelvo::cli {

struct Case {
  std::string label;
  std::vector<std::string> simArgs;  // the device's options
  std::vector<std::string> args;     // kelvo's, after "--port COM3" and the mode's option
  int code;                          // the exit code in every mode
  // What every line of standard output matches (plain and -q); empty: the
  // command has no result in words, standard output stays empty.
  std::string resultLine;
  // A memo line the plain run shows on standard error and -q leaves out;
  // empty when the command has none.
  std::string memo;
  // --json: the document's outcome and the members it must have. An empty
  // outcome: the command writes a document of its own (a list).
  std::string outcome;
  std::vector<std::string> members = {};
  std::function<void(const std::string&)> prepare = nullptr;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

using kelvo::test::FixtureSbp;

using kelvo::test::WriteFileBytes;

inline std::vector<Case> Cases() {
  auto log = [](const std::string& dir) { WriteFileBytes(dir + "/log.sbp", FixtureSbp()); };
  auto firmware = [](const std::string& dir) { WriteFileBytes(dir + "/fw.bin", kelvo::test::ImageBytes(3000, 1)); };
  auto image = [](const std::string& dir) {
    WriteFileBytes(dir + "/Drimo_TRK_64KB.bin", kelvo::test::ImageBytes(65536, 5));
  };
  const std::string connected = "Device connected \n";
  const std::string info = "(Firmware version|Serial number|User name|Points logged|Maximum points|Window caption|"
                           "Log file name): +.*";
  return {
      {"info", {}, {"info"}, 0, info, connected, "done", {"firmware", "serial", "points", "logFile"}},
      {"info_no_answer", {"--fault", "drop"}, {"info"}, 1, "", "Open COM port error!\n", "failed"},
      {"download", {"--points", "300"}, {"download", "-o", "log.sbp"}, 0, R"(saved log\.sbp \(9600 bytes\))",
       "===Summary===\n", "done", {"file", "bytes", "newBytes", "blocksRetried", "seconds"}},
      {"download_no_answer", {"--points", "600", "--fault", "drop@04:2+"}, {"download", "-o", "log.sbp"}, 1, "",
       "Start downloading(", "no-answer", {"file", "bytes", "newBytes"}},
      {"clear", {}, {"--yes", "clear", "--quick"}, 0, "", connected, "done", {"mode"}},
      {"update", {}, {"--yes", "update", "fw.bin"}, 0, "", "BootLoader Found\n", "done",
       {"file", "bytes", "seconds"}, firmware},
      {"update_no_file", {}, {"update", "none.bin"}, 2, "", "", "usage"},
      // Not a .bin: sent only on Yes, and nobody here to say it.
      {"update_not_confirmed", {}, {"update", "fw.img"}, 2, "", "", "usage", {},
       [](const std::string& dir) { WriteFileBytes(dir + "/fw.img", kelvo::test::ImageBytes(3000, 1)); }},
      {"set_serial", {}, {"set-serial", "987654321"}, 0, "", connected, "done", {"serial"}},
      {"set_user", {}, {"set-user", "alice"}, 0, "", connected, "done", {"user"}},
      {"set_user_refused", {}, {"set-user", "abcdefghijklmnopq"}, 2, "", "", "usage"},
      {"control", {}, {"control", "gps-on"}, 0, "", connected, "done", {"action"}},
      {"selftest", {}, {"selftest"}, 0,
       R"((Test mask sent|Pass mask|Battery): +.*|\w+ +.* +(PASS|FAIL|NOT TESTED.*))", connected, "done",
       {"mask", "items", "passed"}},
      {"battery", {"--battery", "4122"}, {"battery"}, 0, R"(Battery: 4122)", connected, "done", {"battery"}},
      {"trk_download", {}, {"trk", "download"}, 0, R"(saved .*Drimo_TRK_64KB\.bin \(65536 bytes\))", connected,
       "done", {"action", "file", "bytes"}},
      {"trk_erase", {}, {"--yes", "trk", "erase", "--quarter", "2"}, 0, "", connected, "done",
       {"action", "quarter"}},
      // Erasing needs a Yes, and nobody here to say it: the device is not touched.
      {"trk_erase_unconfirmed", {}, {"trk", "erase"}, 2, "", "", "usage"},
      {"console", {}, {"console", "A0 A2 00 01 01 00 01 B0 B3"}, 0, R"((T|TX):[0-9A-F ]+|([0-9A-F]{2} )+)", "",
       "done", {"sent", "received"}},
      {"convert", {}, {"convert", "log.sbp", "--formats", "nmea,plt"}, 0, R"(wrote log\.(NMEA|plt))",
       "converting...\n", "done", {"files", "points"}, log},
      {"convert_no_file", {}, {"convert", "none.sbp"}, 1, "", "", "failed"},
      {"show", {}, {"show", "log.sbp", "--csv"}, 0, R"([^,]*(,[^,]*){13})", "", "done",
       {"columns", "rows", "records"}, log},
      {"stats", {}, {"stats", "log.sbp"}, 0, R"(.+)", "", "", {}, log},
      {"plot", {}, {"plot", "log.sbp", "-o", "p.svg"}, 0, R"(p\.svg: \d+x\d+, .*)", "", "done",
       {"file", "points", "pointsDrawn"}, log},
      {"trk_to_rmc", {}, {"trk-to-rmc"}, 0, R"(wrote TRK_[0-3]_RMC\.TXT)", "", "done", {"files"}, image},
  };
}

}  // namespace kelvo::cli
