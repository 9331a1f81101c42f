// A conversion run over an in-memory form in a scratch folder, with a stand-in
// for GPSBabel that records its argument lists and writes (or fails to write)
// outputs, and a desktop that records what it was asked to open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "recorded_feedback.h"
#include "track_fixtures.h"
#include "trackdata/conversion.h"

namespace kelvo {

using test::RecordFields;

class FakeGpsbabel : public ProgramRunner {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> args;
    std::string nmeaSeen;  // the NMEA file as it was when the program ran
  };
  ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                     MessagePump& pump, const std::atomic<bool>& stop) override {
    Call call{program, args, {}};
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-f") call.nmeaSeen = test::ReadFileBytes(args[i + 1]);
    calls.push_back(call);
    (void)timeoutMs;
    pump.PumpMessages();
    // A stop asked for while it runs ends it, as the real runners do.
    if (stop) return {ProgramOutcome::Status::Stopped, -1, {}};
    if (behave) return behave(args);
    // Write what was asked for.
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-F") test::WriteText(args[i + 1], "out");
    return {ProgramOutcome::Status::Exited, 0, {}};
  }
  std::vector<Call> calls;
  std::function<ProgramOutcome(const std::vector<std::string>&)> behave;
};

class FakeOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  bool OpenFile(const std::string& path) override {
    opened.push_back(path);
    return opens;
  }
  std::vector<std::string> opened;
  bool opens = true;  // false: as where no program opens the file
};

class ConversionRun : public ::testing::Test {
 protected:
  test::ScratchDir out{"kelvo-conv-out"};  // the current directory
  std::string inputDir = test::MakeTempDir("kelvo-conv-in");
  RecordedFeedback form;
  FakeGpsbabel gpsbabel;
  FakeOpener opener;
  test::CountingPump pump;
  std::atomic<bool> stop{false};  // the abort request (Cancel, Ctrl-C)
  TrackConverter converter{form, gpsbabel, opener, pump, stop};

  ~ConversionRun() override { std::filesystem::remove_all(inputDir); }

  // The names of the files in the current folder, sorted.
  static std::vector<std::string> FilesHere() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Input(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = inputDir + "/" + name;
    test::WriteBytes(path, bytes);
    return path;
  }
  int Convert(const std::string& path) {
    last = form.Present(converter.ConvertLog(path, options));
    return last.code;
  }
  // The statistic the last run gives to show.
  std::string Statistic() const { return last.summary; }

  ConversionOptions options;
  ConversionResult last;
};

inline std::vector<uint8_t> ThreePoints() {
  return test::Records({RecordFields{.utc = PackDateTime(12, 3, 5, 12, 0, 0), .lat = 1},
                        RecordFields{.utc = PackDateTime(12, 3, 5, 12, 0, 1), .lat = 2},
                        RecordFields{.utc = PackDateTime(12, 3, 5, 12, 0, 2), .lat = 3}});
}

}  // namespace kelvo
