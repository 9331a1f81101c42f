// The transfers end to end: `kelvo` against kelvo-sim through a real pty.
// The simulator dumps its log and track memory (--log-out, --trk-out) so
// that downloads are compared with what the device holds, and traces every
// request it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "device/connection.h"
#include "link/memory_form.h"
#include "link/posix_serial.h"
#include "link/system_clock.h"
#include "sim_harness.h"
#include "sim_test.h"
#include "transfer/log_clear.h"
#include "transfer/log_download.h"
#include "transfer/track_image.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// The number of matches goes to *n and the text comes back unchanged. The search resumes one
// character after each match start, so overlapping matches count too: "aa" occurs twice in "aaa".
std::string Count(const std::string& text, const std::string& what, size_t* n) {
  *n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++*n;
  return text;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  Count(text, what, &n);
  return n;
}

// Trace lines of one command code (the 5th byte of the frame).
std::vector<std::string> TraceOf(const std::vector<std::string>& trace, const std::string& code) {
  std::vector<std::string> out;
  // A trace line prints each byte as two hex digits and a space, so the 5th byte starts at
  // character 4 * 3 = 12. The length test keeps substr within the line, and lines that start with
  // '#' are not frames.
  for (const std::string& l : trace)
    if (l.size() > 14 && l[0] != '#' && l.substr(12, 2) == code) out.push_back(l);
  return out;
}

using Bytes = std::vector<uint8_t>;

// ASSERT_NE returns from this helper alone when the file cannot be opened. The failure is
// recorded, but the calling test goes on.
void WriteAll(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The link stack and the transfers in this process, on the simulator's pty,
// with the port opened directly (no connection procedure).
struct PtyRig {
  // The resolver given to the backend answers any port name with the pty's path, which is why the
  // constructor can open "COM9" and reach the simulator.
  explicit PtyRig(const std::string& device)
      : serial([device](const std::string&) -> std::optional<std::string> { return device; }) {
    channel.openPort = channel.OpenSerialPort("COM9", "460800,N,8,1", channel.port, kRingSize, kReadBufferSize);
  }
  ~PtyRig() { Close(); }
  // May be called more than once: openPort is null after the first call, so the destructor does
  // not close the port again when a test has already done so.
  void Close() {
    if (channel.openPort != nullptr) channel.CloseSerialPort(channel.openPort);
    channel.openPort = nullptr;
  }
  // The order of these members matters. Each one takes references to members above it, so form,
  // clock, pump and serial must be constructed before the channel and destroyed after it.
  MemoryForm form;
  SteadyClock clock;
  NoMessagePump pump;
  PosixSerialBackend serial;
  SerialChannel channel{serial, clock, pump, form};
  PacketLink link{channel, form};
  Connection connection{link, form};
  // One guard is shared by the three transfers below, as they all work over the same connection.
  OperationGuard operations;
  PointGrid grid;
  LogDownload download{connection, grid, operations};
  LogClear clear{connection, operations};
  TrackImage image{connection, grid, operations};
};

struct TransferE2E : SimTest {
  TransferE2E() : SimTest("kelvo-e2e-transfer") {}

  // The common arguments fix where the pty link, the trace and the two memory dumps appear in the
  // test's directory. The test's own options follow them.
  void StartSim(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--link", Path("dev"), "--trace", Path("trace.txt"),
                                     "--log-out", Path("log.bin"), "--trk-out", Path("trk.bin")};
    args.insert(args.end(), extra.begin(), extra.end());
    LaunchSim(args);
  }
  RunResult Kelvo(std::vector<std::string> args) {
    // The port option goes in front of the subcommand. The program runs in the test's directory,
    // so a relative name such as out.sbp is found again through Path.
    args.insert(args.begin(), {"--port", Path("dev")});
    return RunKelvo(args, dir);
  }
  std::vector<std::string> Trace() const { return ReadLines(Path("trace.txt")); }
};

// 1000 records of 32 bytes make 32000 bytes: three blocks of 8192 (0x2000) and a last one of 7424
// (0x1D00). The log starts at device address 0x10000, sent low byte first as 00 00 01 00. The two
// bytes before B0 B3 are the sum of the payload bytes: 04 + 01 + 20 = 25 in the first request.
TEST_F(TransferE2E, ThousandPointsArriveInFourRequestsEqualToTheLog) {
  StartSim({"--points", "1000"});
  const RunResult r = Kelvo({"download", "-o", "out.sbp"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = ReadFileBytes(Path("log.bin"));
  ASSERT_EQ(log.size(), 32000u);
  EXPECT_EQ(ReadFileBytes(Path("out.sbp")), log);
  EXPECT_EQ(TraceOf(Trace(), "04"),
            (std::vector<std::string>{"A0 A2 07 00 04 00 00 01 00 00 20 25 00 B0 B3",
                                      "A0 A2 07 00 04 00 20 01 00 00 20 45 00 B0 B3",
                                      "A0 A2 07 00 04 00 40 01 00 00 20 65 00 B0 B3",
                                      "A0 A2 07 00 04 00 60 01 00 00 1D 82 00 B0 B3"}));
  // The progress lines count received bytes after each block, and the last one stops at the true
  // size of 32000, not at 4 * 8192 = 32768.
  EXPECT_NE(r.out.find("Start downloading(32000 bytes)...\n(8192/32000)\n(16384/32000)\n"
                       "(24576/32000)\n(32000/32000)\n===Summary===\r\n32KB,"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(",rty0,Ecks=0,Ea0=0,Elen=0 cum="), std::string::npos);
}

// Ten percent of 1005 points is 100.5, cut to 100 whole records. That is 3200 bytes (0x0C80),
// which fits into one request.
TEST_F(TransferE2E, DefaultFileNameAndFirstTenPercent) {
  StartSim({"--points", "1005", "--serial", "77", "--user", "bob"});
  const RunResult r = Kelvo({"download", "--first", "10"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string saved;
  // The file is looked up by its extension because the test fixes just the beginning of the
  // default name: the serial number padded to nine digits, then the user.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".sbp") saved = e.path().filename().string();
  EXPECT_EQ(saved.rfind("000000077_bob_", 0), 0u) << saved;
  const std::string log = ReadFileBytes(Path("log.bin"));
  EXPECT_EQ(ReadFileBytes(Path(saved)), log.substr(0, 3200));
  EXPECT_EQ(TraceOf(Trace(), "04"), std::vector<std::string>{"A0 A2 07 00 04 00 00 01 00 80 0C 91 00 B0 B3"});
}

TEST_F(TransferE2E, TimeoutThenGoodReplyGivesOneRetry) {
  StartSim({"--points", "1000", "--fault", "drop@04:2"});
  const RunResult r = Kelvo({"download", "-o", "out.sbp"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Occurrences(r.out, "Timeout:No ack,retry.."), 1u);
  EXPECT_NE(r.out.find(",rty1,"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(Path("out.sbp")), ReadFileBytes(Path("log.bin")));
  // Four blocks and one repeated request make five. The file comparison above shows that the
  // repeated block was stored once and in its place.
  EXPECT_EQ(TraceOf(Trace(), "04").size(), 5u);
}

TEST_F(TransferE2E, TwoTimeoutsOrWrongLengthsEndWithWholeBlocks) {
  struct Case {
    const char* fault;
    size_t requests;
  };
  // Two timeouts on the third block; then a device whose replies to the third
  // block on are always one byte short (asked again 8 times).
  for (const Case& c : {Case{"drop@04:3,4", 4}, Case{"badlen@04:3+", 2 + 9}}) {
    StartSim({"--points", "1000", "--fault", c.fault});
    // The second case finds the out.sbp that the first one left, so --yes answers the overwrite
    // question.
    const RunResult r = Kelvo({"download", "-o", "out.sbp", "--yes"});
    EXPECT_EQ(r.exitCode, 1) << c.fault << r.out << r.err;
    EXPECT_NE(r.out.find("Failed to download log data!"), std::string::npos) << c.fault;
    EXPECT_NE(r.err.find("Download failed!"), std::string::npos) << c.fault;
    EXPECT_EQ(ReadFileBytes(Path("out.sbp")), ReadFileBytes(Path("log.bin")).substr(0, 16384)) << c.fault;
    EXPECT_EQ(TraceOf(Trace(), "04").size(), c.requests) << c.fault;
    // Ends this simulator so that the next case starts a new one on the same link, trace and dump
    // paths.
    sim.reset();
  }
}

// A reply that comes after its wait ran out is never taken for a later
// request. The device is busy with the first request for well over the time
// its wait allows, even on a loaded machine where poll cycles run long; it takes up what was sent meanwhile only afterwards and
// answers in order. For the upload the third write never reaches the device,
// so that an acknowledgement counted one request too late shows as a chunk
// missing from the device's memory. In this process on the real pty, without
// the connection's round trips.
TEST_F(TransferE2E, LateRepliesAreNeverTakenForALaterRequest) {
  Bytes image(65536);
  // The low byte of i * 31 repeats every 256 bytes, and i >> 9 changes the pattern every 512: byte
  // 0 is 0 and byte 512 is 1. A lost or shifted chunk therefore shows up in the comparison.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
  WriteAll(Path("Drimo_TRK_64KB_X.BIN"), image);
  enum class Run { LogDownload, TrackDownload, TrackUpload };
  struct Case {
    Run run;
    std::vector<std::string> sim;
    std::string timeout;
    size_t timeouts;
  };
  // The downloads time out once, on the delayed first reply. The upload times out twice: once for
  // the delayed first acknowledgement and once for the lost third write.
  const Case cases[] = {
      {Run::LogDownload, {"--pace", "--points", "1000", "--fault", "delay@04:1:2000"}, "Timeout:No ack,retry..0", 1},
      {Run::TrackDownload, {"--pace", "--points", "10", "--trk-random", "7", "--fault", "delay@04:1:1500"},
       "Timeout:No ack,retry..0", 1},
      {Run::TrackUpload, {"--points", "10", "--fault", "delay@1D:1:2000", "--fault", "lose@1D:3"},
       "Timeout:No ack", 2},
  };
  for (const Case& c : cases) {
    StartSim(c.sim);
    PtyRig rig(Path("dev"));
    ASSERT_NE(rig.channel.openPort, nullptr);
    // No user is present in this process, so questions from the form get a yes.
    rig.form.defaultAnswer = true;
    rig.image.folder = dir;
    // No connection procedure fills in deviceInfo here, so the test supplies the point count and
    // the capacity. The 1000 points match the simulator's log in the log download case.
    rig.connection.deviceInfo.pointsLogged = 1000;
    rig.connection.deviceInfo.logCapacity = 2u * 1024 * 1024;
    Outcome outcome = Outcome::Failed;
    std::string written, expected;
    switch (c.run) {
      case Run::LogDownload:
        rig.form.SetText("Edit_Filename", Path("out.sbp"));
        outcome = rig.download.Button_downloadlogClick().outcome;
        written = ReadFileBytes(Path("out.sbp"));
        expected = ReadFileBytes(Path("log.bin"));
        break;
      case Run::TrackDownload:
        expected = ReadFileBytes(Path("trk.bin"));
        outcome = rig.image.TRK_DownloadClick().outcome;
        written = ReadFileBytes(Path("Drimo_TRK_64KB.bin"));
        break;
      case Run::TrackUpload:
        outcome = rig.image.TRK_UploadClick().outcome;
        sim.reset();  // the simulator has written its memory to trk.bin
        written = ReadFileBytes(Path("trk.bin"));
        expected.assign(image.begin(), image.end());
        break;
    }
    const auto name = static_cast<int>(c.run);
    EXPECT_EQ(outcome, Outcome::Done) << name;
    EXPECT_EQ(std::count(rig.form.memo.begin(), rig.form.memo.end(), c.timeout), static_cast<long>(c.timeouts))
        << name;
    EXPECT_EQ(written.size(), expected.size()) << name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print up to 64 KB of binary data.
    EXPECT_TRUE(written == expected) << name;
    rig.Close();
    sim.reset();
  }
}

// The line breaks during the second block. The file must end at 8192 bytes, with nothing of the
// part that had already arrived.
TEST_F(TransferE2E, HangUpMidDownloadKeepsWholeBlocks) {
  StartSim({"--points", "1000", "--fault", "hangup-mid@04:2"});
  const RunResult r = Kelvo({"download", "-o", "out.sbp"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Failed to download log data!"), std::string::npos);
  EXPECT_NE(r.err.find("Download failed!"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path("out.sbp")), ReadFileBytes(Path("log.bin")).substr(0, 8192));
}

TEST_F(TransferE2E, NoToOverwriteLeavesTheFileAndReadsNothing) {
  StartSim({"--points", "1000"});
  const std::string old = "old contents\n";
  {
    FILE* f = std::fopen(Path("out.sbp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
  }
  const RunResult r = Kelvo({"download", "-o", "out.sbp"});  // standard input is no terminal: No
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("out.sbp exists!\r\nOverwrite?"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(Path("out.sbp")), old);
  // No block was requested, so the question comes before the first read and a No costs no
  // transfer.
  EXPECT_TRUE(TraceOf(Trace(), "04").empty());
}

TEST_F(TransferE2E, BothClearsEmptyTheLog) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
  };
  // The two-step clears share command 05 and differ in the byte after it, 0B or 04. The one-step
  // clear is a command of its own, 0B, and runs without --yes.
  const Case cases[] = {{{"clear", "--yes"}, "A0 A2 02 00 05 0B 10 00 B0 B3"},
                        {{"clear", "--quick", "--yes"}, "A0 A2 02 00 05 04 09 00 B0 B3"},
                        {{"clear", "--one-step"}, "A0 A2 01 00 0B 0B 00 B0 B3"}};
  for (const Case& c : cases) {
    StartSim({"--points", "50", "--erase-ms", "1500"});
    const RunResult r = Kelvo(c.args);
    ASSERT_EQ(r.exitCode, 0) << c.request << r.out << r.err;
    const auto trace = Trace();
    // Exactly one request: the erase takes 1500 ms here, and the wait for it must not send the
    // erase again.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), c.request), 1) << c.request;
    if (c.args.size() == 2 && c.args[1] == "--one-step") {
      EXPECT_NE(r.out.find("Log Data Cleared OK"), std::string::npos);
    } else {
      EXPECT_NE(r.out.find("Clearing log data...\nClearing log data...\nLog data cleared successfully\n"),
                std::string::npos)
          << r.out;
    }
    // The device's log is empty afterwards: a download finds nothing, which
    // is its own exit status.
    const RunResult after = Kelvo({"download", "-o", "x.sbp"});
    EXPECT_EQ(after.exitCode, 3);
    EXPECT_NE(after.out.find("Log points:0,"), std::string::npos) << after.out;
    EXPECT_NE(after.err.find("No log data!"), std::string::npos);
    sim.reset();
  }
}

// In-process on the real pty, to see the gauge: both clear modes end at 100
// of 100 with pointsLogged 0 once the device reports the erase finished.
TEST_F(TransferE2E, ClearGaugeOnARealPort) {
  struct Case {
    // A pointer to member function lets one loop body run both buttons' handlers.
    ClearResult (LogClear::*click)();
    std::vector<std::string> sim;
    int gauge;
    Outcome outcome;
  };
  const Case cases[] = {
      {&LogClear::Button_clearlogClick, {"--erase-ms", "1200"}, 100, Outcome::Done},
      {&LogClear::Button_QuickClearClick, {"--erase-ms", "300"}, 100, Outcome::Done},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--points", "50"};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    StartSim(args);
    PtyRig rig(Path("dev"));
    ASSERT_NE(rig.channel.openPort, nullptr);
    MemoryForm& form = rig.form;
    Connection& connection = rig.connection;
    LogClear& clear = rig.clear;
    // Starts from 50 so that the zero checked below must come from the clear.
    connection.deviceInfo.pointsLogged = 50;
    // Queues one yes for the confirmation question.
    form.answers.push_back(true);
    EXPECT_EQ((clear.*c.click)().outcome, c.outcome);
    EXPECT_EQ(form.CGauge_uart.MaxValue(), 100);
    EXPECT_EQ(form.CGauge_uart.Progress(), c.gauge);
    EXPECT_EQ(connection.deviceInfo.pointsLogged, 0u);
    EXPECT_EQ(form.Text("Edit_pointslogged"), "0");
    rig.Close();
    sim.reset();
  }
}

TEST_F(TransferE2E, ClearAnsweredNoSendsNothing) {
  StartSim({"--points", "50"});
  const RunResult r = Kelvo({"clear"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Clear all logged data?"), std::string::npos);
  // The erase would also carry code 05, so a third line here would mean that it was sent despite
  // the No.
  EXPECT_TRUE(TraceOf(Trace(), "05").size() == 2u);  // only the two configuration queries
}

TEST_F(TransferE2E, ImageDownloadEraseAndUploadReadBackEqual) {
  StartSim({"--points", "10", "--trk-random", "7"});
  const std::string original = ReadFileBytes(Path("trk.bin"));
  ASSERT_EQ(original.size(), 65536u);

  RunResult r = Kelvo({"trk", "download"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ReadFileBytes(Path("Drimo_TRK_64KB.bin")), original);
  EXPECT_EQ(TraceOf(Trace(), "04").front(), "A0 A2 07 00 04 00 00 00 00 00 10 14 00 B0 B3");
  // 65536 bytes in blocks of 4096 (0x1000) make 16 requests. The trace grows across runs of the
  // program, so this count is taken before the later download.
  EXPECT_EQ(TraceOf(Trace(), "04").size(), 16u);

  // Quarters count from 0, so quarter 2 covers 0x8000 up to but not including 0xC000. It is erased
  // in four requests 0x1000 apart, and erased bytes read back as FF while the other three quarters
  // keep their contents.
  r = Kelvo({"trk", "erase", "--quarter", "2", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(TraceOf(Trace(), "1E"),
            (std::vector<std::string>{"A0 A2 05 00 1E 00 80 00 00 9E 00 B0 B3", "A0 A2 05 00 1E 00 90 00 00 AE 00 B0 B3",
                                      "A0 A2 05 00 1E 00 A0 00 00 BE 00 B0 B3", "A0 A2 05 00 1E 00 B0 00 00 CE 00 B0 B3"}));
  std::string expected = original;
  std::fill(expected.begin() + 0x8000, expected.begin() + 0xC000, '\xFF');
  EXPECT_EQ(ReadFileBytes(Path("trk.bin")), expected);

  // Upload a known image, then read it back.
  std::string image(65536, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 97) ^ (i >> 10));
  {
    FILE* f = std::fopen(Path("Drimo_TRK_64KB_X.BIN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  r = Kelvo({"trk", "upload", "--yes"});
  // The upload prints a long run of progress lines, so a failure message shows just the first 400
  // characters.
  ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 400) << r.err;
  EXPECT_NE(r.out.find("(65536/65536)\n"), std::string::npos);
  // This is the count that 48-byte chunks give: 1365 full ones carry 65520 bytes and one more
  // carries the last 16.
  EXPECT_EQ(TraceOf(Trace(), "1D").size(), 1366u);
  EXPECT_EQ(ReadFileBytes(Path("trk.bin")), image);
  // The first download left a file of this name, so --yes is needed to replace it. It is accepted
  // before the subcommand as well as after it.
  r = Kelvo({"--yes", "trk", "download"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(Path("Drimo_TRK_64KB.bin")), image);
}

TEST_F(TransferE2E, SizeErrorsAreRefusedBeforeAnyQuestion) {
  StartSim({"--points", "10"});
  // One byte too few and one too many: the image must be exactly 65536 bytes.
  for (size_t size : {65535u, 65537u}) {
    FILE* f = std::fopen(Path("Drimo_TRK_64KB_X.BIN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bytes(size, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const RunResult r = Kelvo({"trk", "upload"});
    EXPECT_EQ(r.exitCode, 1);
    // The whole error stream is compared, so a question printed before or after the message would
    // fail the test.
    EXPECT_EQ(r.err, "Load trk file(64K bin) file size error!\n");
  }
  // Not even a connection query went out, so the file size is checked before the device is
  // contacted.
  EXPECT_TRUE(Trace().empty());
  const RunResult usage = Kelvo({"download", "--block-kb", "32"});
  // A bad option value ends with status 2, apart from the 1 of a failed or refused operation.
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("1 to 31"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace kelvo::test
