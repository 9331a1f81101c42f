// The transfers end to end: `kelvo` against kelvo-sim through a real pty,
// one run for each command and option of the command line. The simulator
// dumps its log and track memory (--log-out, --trk-out) so that downloads
// are compared with what the device holds, and traces every request it
// receives. The device's faults and the operations' other paths run against
// the device in process on the manual clock (tests/transfer).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// Trace lines of one command code (the 5th byte of the frame).
std::vector<std::string> TraceOf(const std::vector<std::string>& trace, const std::string& code) {
  std::vector<std::string> out;
  for (const std::string& l : trace)
    if (l.size() > 14 && l[0] != '#' && l.substr(12, 2) == code) out.push_back(l);
  return out;
}

struct TransferE2E : SimTest {
  TransferE2E() : SimTest("kelvo-e2e-transfer") {}

  // The simulator's options; its port, trace and memory dumps carry the tag
  // (several simulators serve runs side by side).
  std::vector<std::string> SimArgs(const std::string& tag, std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--link", Path("dev" + tag), "--trace", Path("trace" + tag + ".txt"),
                                     "--log-out", Path("log" + tag + ".bin"), "--trk-out", Path("trk" + tag + ".bin")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  void StartSim(std::vector<std::string> extra) { LaunchSim(SimArgs("", std::move(extra))); }
  // Another simulator, for a run beside the others.
  std::unique_ptr<SimProcess> StartAnother(const std::string& tag, std::vector<std::string> extra) const {
    return std::make_unique<SimProcess>(SimArgs(tag, std::move(extra)));
  }
  std::vector<std::string> KelvoArgs(std::vector<std::string> args, const std::string& tag = "") const {
    args.insert(args.begin(), {"--port", Path("dev" + tag)});
    return args;
  }
  RunResult Kelvo(std::vector<std::string> args, const std::string& tag = "") {
    return RunKelvo(KelvoArgs(std::move(args), tag), dir);
  }
  std::vector<std::string> Trace(const std::string& tag = "") const { return ReadLines(Path("trace" + tag + ".txt")); }
};

// One run of `kelvo` with a device and a folder of its own, so that it can
// go on beside others.
struct Side {
  Side(const std::string& root, const std::string& tag, std::vector<std::string> extra)
      : folder(root + "/" + tag) {
    fs::create_directories(folder);
    std::vector<std::string> args = {"--link", Path("dev"), "--trace", Path("trace.txt"), "--log-out", Path("log.bin")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim = std::make_unique<SimProcess>(args);
  }
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  RunResult Kelvo(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--port", Path("dev")});
    return RunKelvo(args, folder);
  }
  std::vector<std::string> Trace() const { return ReadLines(Path("trace.txt")); }
  std::string folder;
  std::unique_ptr<SimProcess> sim;
};

// `kelvo download`: the whole log, the default file name with --first, a
// device that hangs up, and an existing file that is not overwritten. Each
// against a device of its own, side by side.
TEST_F(TransferE2E, DownloadRuns) {
  const Side whole(dir, "whole", {"--points", "1000"});
  const Side first(dir, "first", {"--points", "1005", "--serial", "77", "--user", "bob"});
  const Side hangUp(dir, "hangup", {"--points", "1000", "--fault", "hangup-mid@04:2"});
  const Side exists(dir, "exists", {"--points", "1000"});
  for (const Side* s : {&whole, &first, &hangUp, &exists}) ASSERT_TRUE(s->sim->ready()) << s->folder;
  const std::string old = "old contents\n";
  {
    FILE* f = std::fopen(exists.Path("out.sbp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
  }

  SideBySide({
      // The thousand points arrive in four requests, equal to the log.
      [&s = whole] {
        const RunResult r = s.Kelvo({"download", "-o", "out.sbp"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string log = ReadFileBytes(s.Path("log.bin"));
        ASSERT_EQ(log.size(), 32000u);
        EXPECT_EQ(ReadFileBytes(s.Path("out.sbp")), log);
        EXPECT_EQ(TraceOf(s.Trace(), "04"),
                  (std::vector<std::string>{"A0 A2 07 00 04 00 00 01 00 00 20 25 00 B0 B3",
                                            "A0 A2 07 00 04 00 20 01 00 00 20 45 00 B0 B3",
                                            "A0 A2 07 00 04 00 40 01 00 00 20 65 00 B0 B3",
                                            "A0 A2 07 00 04 00 60 01 00 00 1D 82 00 B0 B3"}));
        EXPECT_NE(r.err.find("Start downloading(32000 bytes)...\n(8192/32000)\n(16384/32000)\n"
                             "(24576/32000)\n(32000/32000)\n===Summary===\n32KB,"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(",rty0,Ecks=0,Ea0=0,Elen=0 cum="), std::string::npos);
      },
      // The default file name, and the first ten percent.
      [&s = first] {
        const RunResult r = s.Kelvo({"download", "--first", "10"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        std::string saved;
        for (const auto& e : fs::directory_iterator(s.folder))
          if (e.path().extension() == ".sbp") saved = e.path().filename().string();
        EXPECT_EQ(saved.rfind("000000077_bob_", 0), 0u) << saved;
        const std::string log = ReadFileBytes(s.Path("log.bin"));
        EXPECT_EQ(ReadFileBytes(s.Path(saved)), log.substr(0, 3200));
        EXPECT_EQ(TraceOf(s.Trace(), "04"), std::vector<std::string>{"A0 A2 07 00 04 00 00 01 00 80 0C 91 00 B0 B3"});
      },
      // A hang-up mid download keeps the whole blocks.
      [&s = hangUp] {
        const RunResult r = s.Kelvo({"download", "-o", "out.sbp"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Failed to download log data!"), std::string::npos);
        EXPECT_NE(r.err.find("Download failed!"), std::string::npos);
        EXPECT_NE(r.err.find("kelvo download: failed (the port went away after 8192 bytes), kept 8192 bytes "
                             "(whole blocks) in out.sbp\n"),
                  std::string::npos)
            << r.err;
        // The port as it was given, and the file to continue.
        EXPECT_NE(r.err.find("to fetch the rest: kelvo --port /"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" download -o out.sbp --resume\n"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(s.Path("out.sbp")), ReadFileBytes(s.Path("log.bin")).substr(0, 8192));
      },
      // No to overwrite (standard input is no terminal) leaves the file and
      // reads nothing.
      [&s = exists, &old] {
        const RunResult r = s.Kelvo({"download", "-o", "out.sbp"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("out.sbp exists!\nOverwrite?"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(s.Path("out.sbp")), old);
        EXPECT_TRUE(TraceOf(s.Trace(), "04").empty());
      },
  });
}

// Two bit flips in one block reply that cancel out in the additive checksum
// (these seeds make them so): only reading the block again shows them.
// `download --verify` reads every block twice and stores the log exactly.
TEST_F(TransferE2E, VerifyFindsFlipsTheChecksumCannotSee) {
  std::vector<std::unique_ptr<Side>> sides;
  for (const char* seed : {"5", "25", "35"}) {
    sides.push_back(std::make_unique<Side>(
        dir, std::string("seed") + seed,
        std::vector<std::string>{"--points", "5000", "--fault", "flip@04:3:0", "--fault", "flip@04:3:0",
                                 "--fault-seed", seed}));
    ASSERT_TRUE(sides.back()->sim->ready()) << seed;
  }
  std::vector<std::function<void()>> runs;
  for (const auto& side : sides) {
    runs.push_back([&s = *side] {
      const RunResult r = s.Kelvo({"download", "--verify", "-o", "out.sbp"});
      EXPECT_EQ(r.exitCode, 0) << s.folder << "\n" << r.out << r.err;
      EXPECT_TRUE(ReadFileBytes(s.Path("out.sbp")) == ReadFileBytes(s.Path("log.bin"))) << s.folder;
      EXPECT_NE(r.err.find("Verified: "), std::string::npos) << s.folder << "\n" << r.err;
    });
  }
  SideBySide(runs);
}

// A paced device sends at the line rate: a block of 8 KB takes 0.71 s at
// 115200 bps and 8.5 s at 9600, longer than the block's own budget. The
// download must succeed at every rate. Below 115200 bps only the first 6 %
// (300 points: a whole 8 KB block and a short one) is fetched, to keep the
// run short; from 115200 up, the whole log of 5,000 points.
TEST_F(TransferE2E, PacedDownloadSucceedsAtEveryRate) {
  const std::vector<long> rates = {9600, 19200, 38400, 57600, 115200, 230400, 460800};
  std::vector<std::unique_ptr<Side>> sides;
  for (long rate : rates) {
    sides.push_back(std::make_unique<Side>(dir, "rate" + std::to_string(rate),
                                           std::vector<std::string>{"--points", "5000", "--pace"}));
    ASSERT_TRUE(sides.back()->sim->ready()) << rate;
  }
  std::vector<std::function<void()>> runs;
  for (size_t i = 0; i < rates.size(); ++i) {
    runs.push_back([rate = rates[i], &s = *sides[i]] {
      const bool whole = rate >= 115200;
      std::vector<std::string> args = {"--baud", std::to_string(rate), "download", "-o", "out.sbp"};
      if (!whole) args.insert(args.end(), {"--first", "6"});
      const RunResult r = s.Kelvo(args);
      EXPECT_EQ(r.exitCode, 0) << rate << "\n" << r.out << r.err;
      const std::string log = ReadFileBytes(s.Path("log.bin"));
      ASSERT_EQ(log.size(), 160000u);
      // A retry now and then on a busy machine is no fault (seven paced
      // devices share the cores here); budgets shorter than the wire time
      // would time out every attempt and fail the download.
      EXPECT_EQ(ReadFileBytes(s.Path("out.sbp")), whole ? log : log.substr(0, 9600)) << rate;
    });
  }
  SideBySide(runs);
}

// Ctrl-C while the device erases: the clear says the device's state is
// unknown (not that it failed), connects once more and says how many points
// the device holds now; a device still erasing then reports its old count,
// which is not taken for the log's last word.
TEST_F(TransferE2E, InterruptedClearAsksTheDeviceAgain) {
  const struct {
    const char* eraseMs;
    std::string said;
  } cases[] = {
      {"2500", "kelvo clear: interrupted; the device now holds 0 points\n"},
      {"30000",
       "kelvo clear: interrupted; the device reports 1000 points but took the clear, so it may "
       "still be erasing them (kelvo info tells later)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eraseMs);
    const Side side(dir, std::string("interrupted-") + c.eraseMs,
                    {"--points", "1000", "--erase-ms", c.eraseMs});
    ASSERT_TRUE(side.sim->ready());
    BackgroundKelvo clear(side.folder, {"--port", side.Path("dev"), "clear", "--yes"}, "clear");
    ASSERT_TRUE(clear.running());
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto trace = side.Trace();
          return std::find(trace.begin(), trace.end(), "A0 A2 02 00 05 0B 10 00 B0 B3") != trace.end();
        },
        20000));
    // Past the acknowledgement and the second's pause: in the completion waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    clear.Signal(SIGINT);
    EXPECT_EQ(clear.Wait(30000), 130) << clear.Output();
    const std::string said = clear.Output();
    EXPECT_NE(said.find("Clear interrupted after the device took it"), std::string::npos) << said;
    EXPECT_EQ(said.find("Failed to clear data"), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

// `kelvo clear`: each of the three ways empties the log after its question;
// with standard input no terminal and without --yes, none of them connects
// (the one-step clear once wiped the log unasked). Each against a device of
// its own, side by side.
TEST_F(TransferE2E, ClearRuns) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
  };
  const Case cases[] = {{{"clear", "--yes"}, "A0 A2 02 00 05 0B 10 00 B0 B3"},
                        {{"clear", "--quick", "--yes"}, "A0 A2 02 00 05 04 09 00 B0 B3"},
                        {{"clear", "--one-step", "--yes"}, "A0 A2 01 00 0B 0B 00 B0 B3"}};
  const std::vector<std::string> unasked[] = {{"clear"}, {"clear", "--one-step"}, {"-q", "clear", "--one-step"}};
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::vector<std::string>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sims.push_back(StartAnother(std::to_string(i), {"--points", "50", "--erase-ms", "1500"}));
    ASSERT_TRUE(sims.back()->ready());
    runs.push_back(KelvoArgs(cases[i].args, std::to_string(i)));
  }
  for (size_t i = 0; i < std::size(unasked); ++i) {
    sims.push_back(StartAnother("no" + std::to_string(i), {"--points", "50"}));
    ASSERT_TRUE(sims.back()->ready());
    runs.push_back(KelvoArgs(unasked[i], "no" + std::to_string(i)));
  }
  const std::vector<RunResult> results = RunKelvoTogether(runs, dir);

  for (size_t i = 0; i < std::size(unasked); ++i) {
    SCOPED_TRACE(::testing::PrintToString(unasked[i]));
    const RunResult& no = results[std::size(cases) + i];
    EXPECT_EQ(no.exitCode, 2);
    EXPECT_EQ(no.out, "");
    EXPECT_EQ(no.err,
              "kelvo clear: standard input is not a terminal: give --yes to clear the log (see kelvo clear --help)\n");
    EXPECT_TRUE(Trace("no" + std::to_string(i)).empty());
  }

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const RunResult& r = results[i];
    ASSERT_EQ(r.exitCode, 0) << c.request << r.out << r.err;
    const auto trace = Trace(std::to_string(i));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), c.request), 1) << c.request;
    if (std::find(c.args.begin(), c.args.end(), "--one-step") != c.args.end()) {
      EXPECT_NE(r.err.find("Log Data Cleared OK"), std::string::npos);
    } else {
      EXPECT_NE(r.err.find("Clearing log data...\nClearing log data...\nLog data cleared successfully\n"),
                std::string::npos)
          << r.err;
    }
  }
  // The device's log is empty afterwards: a download finds nothing (for
  // the other modes InProcessTransfer.EveryClearEmptiesTheLog shows it).
  const RunResult after = Kelvo({"download", "-o", "x.sbp"}, "0");
  EXPECT_EQ(after.exitCode, 3);
  EXPECT_NE(after.err.find("Log points:0,"), std::string::npos) << after.err;
  EXPECT_NE(after.err.find("No log data!"), std::string::npos);
}

// `kelvo trk`: the track memory read whole, one quarter erased, a known image
// written. Each against a device of its own with the same memory, side by
// side.
TEST_F(TransferE2E, TrackMemoryRuns) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (const char* tag : {"d", "e", "u"}) {
    sims.push_back(StartAnother(tag, {"--points", "10", "--trk-random", "7"}));
    ASSERT_TRUE(sims.back()->ready());
  }
  const std::string original = ReadFileBytes(Path("trkd.bin"));
  ASSERT_EQ(original.size(), 65536u);
  ASSERT_EQ(ReadFileBytes(Path("trke.bin")), original);

  // A known image to upload.
  std::string image(65536, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 97) ^ (i >> 10));
  {
    FILE* f = std::fopen(Path("Drimo_TRK_64KB_X.BIN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  const std::vector<RunResult> results =
      RunKelvoTogether({KelvoArgs({"trk", "download"}, "d"),
                        KelvoArgs({"--yes", "trk", "erase", "--quarter", "2"}, "e"),
                        KelvoArgs({"trk", "upload", "--yes"}, "u")},
                       dir);

  const RunResult& download = results[0];
  ASSERT_EQ(download.exitCode, 0) << download.out << download.err;
  EXPECT_EQ(ReadFileBytes(Path("Drimo_TRK_64KB.bin")), original);
  EXPECT_EQ(TraceOf(Trace("d"), "04").front(), "A0 A2 07 00 04 00 00 00 00 00 10 14 00 B0 B3");
  EXPECT_EQ(TraceOf(Trace("d"), "04").size(), 16u);

  const RunResult& erase = results[1];
  ASSERT_EQ(erase.exitCode, 0) << erase.out << erase.err;
  EXPECT_EQ(TraceOf(Trace("e"), "1E"),
            (std::vector<std::string>{"A0 A2 05 00 1E 00 80 00 00 9E 00 B0 B3", "A0 A2 05 00 1E 00 90 00 00 AE 00 B0 B3",
                                      "A0 A2 05 00 1E 00 A0 00 00 BE 00 B0 B3", "A0 A2 05 00 1E 00 B0 00 00 CE 00 B0 B3"}));
  std::string expected = original;
  std::fill(expected.begin() + 0x8000, expected.begin() + 0xC000, '\xFF');
  EXPECT_EQ(ReadFileBytes(Path("trke.bin")), expected);

  const RunResult& upload = results[2];
  ASSERT_EQ(upload.exitCode, 0) << upload.out.substr(0, 400) << upload.err;
  EXPECT_NE(upload.err.find("(65536/65536)\n"), std::string::npos);
  EXPECT_EQ(TraceOf(Trace("u"), "1D").size(), 1366u);
  EXPECT_EQ(ReadFileBytes(Path("trku.bin")), image);
  // Reading it back: InProcessTransfer.ImageDownloadEraseAndUploadReadBackEqual.
}

TEST_F(TransferE2E, SizeErrorsAreRefusedBeforeAnyQuestion) {
  StartSim({"--points", "10"});
  for (size_t size : {65535u, 65537u}) {
    FILE* f = std::fopen(Path("Drimo_TRK_64KB_X.BIN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bytes(size, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const RunResult r = Kelvo({"trk", "upload"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Load trk file(64K bin) file size error!\n./Drimo_TRK_64KB_X.BIN is " + std::to_string(size) +
                         " bytes, not 65536\n");
  }
  EXPECT_TRUE(Trace().empty());
  const RunResult usage = Kelvo({"download", "--block-kb", "32"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("1 to 31"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace kelvo::test
