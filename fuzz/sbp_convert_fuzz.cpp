// Arbitrary bytes as an .sbp file through the offline conversion (GPX and
// KML by the native writers, GPSBabel being missing): the NMEA
// file holds one GGA and one RMC sentence per record (after the lead blocks
// the writers skip), each well formed with its checksum and minutes below
// 60; the PLT file holds its header and one line per record with a real
// date and time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "recorded_feedback.h"
#include "trackdata/conversion.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_writers.h"

namespace {

using namespace kelvo;
using namespace kelvo::fuzz;

// GPSBabel is not found: the native writers make the GPX and KML files.
class NoPrograms : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string&, const std::vector<std::string>&, int, MessagePump&,
                     const std::atomic<bool>&) override {
    return {ProgramOutcome::Status::NotFound, -1, {}};
  }
};
class NoDesktop : public DesktopOpener {
 public:
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFile(const std::string&) override { return false; }
};
class NoPump : public MessagePump {
 public:
  void PumpMessages() override {}
};

bool IsBatchLeadBlock(const uint8_t* record) {
  return record[2] == 0xA0 && record[3] == 0xA2 && record[6] == 0xFD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxLoadBytes) return 0;
  const std::string input = PrivatePath("in.sbp");
  const std::string base = PrivatePath("out");
  if (!WriteWholeFile(input, data, size)) Fail("cannot write the input file");

  RecordedFeedback form;
  NoPrograms programs;
  NoDesktop desktop;
  NoPump pump;
  TrackConverter converter(form, programs, desktop, pump);
  const int code = converter.ConvertSbpFile(input, base);

  if (size == 0) {
    KELVO_CHECK(code == kLoadNothingRead);
    return 0;
  }
  // Without GPSBabel the native writers make the GPX and KML files.
  KELVO_CHECK(code == 0, std::to_string(code));
  KELVO_CHECK(!ReadWholeFile(base + ".gpx").empty() && !ReadWholeFile(base + ".kml").empty());

  // The records as the file holds them: after a 64-byte lead block when
  // bytes 2 and 3 are A0 A2.
  const size_t skip = size >= 4 && data[2] == 0xA0 && data[3] == 0xA2 ? kSbpLeadBlockSize : 0;
  const uint8_t* records = data + (skip < size ? skip : size);
  const size_t count = size > skip ? (size - skip) / kSbpRecordSize : 0;
  KELVO_CHECK(converter.totals.total == count);

  // NMEA: each batch of 4096 records loses its first two to a lead block.
  size_t written = 0;
  for (size_t first = 0; first < count; first += kWriterBatchRecords) {
    const size_t n = count - first < kWriterBatchRecords ? count - first : kWriterBatchRecords;
    const size_t lead = IsBatchLeadBlock(records + first * kSbpRecordSize) ? 2 : 0;
    written += n > lead ? n - lead : 0;
  }
  const std::string nmea = ReadWholeFile(base + ".NMEA");
  const auto sentences = CrLfLines(nmea, "NMEA file");
  KELVO_CHECK(sentences.size() == 2 * written,
              std::to_string(sentences.size()) + " sentences for " + std::to_string(written) + " records");
  for (size_t i = 0; i < sentences.size(); i += 2) {
    CheckNmeaSentence(sentences[i], "GPGGA");
    CheckNmeaSentence(sentences[i + 1], "GPRMC");
    CheckNmeaPositions(sentences[i], 2);
    CheckNmeaPositions(sentences[i + 1], 3);
    KELVO_CHECK(sentences[i].size() + sentences[i + 1].size() <= kMaxNmeaBytesPerRecord,
                std::string(sentences[i]) + std::string(sentences[i + 1]));
  }

  // PLT: the header once, then one line for each record with a real date.
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) kept += PackedTimeIsValid(Le32(records + i * kSbpRecordSize + 4)) ? 1 : 0;
  const std::string plt = ReadWholeFile(base + ".plt");
  if (count == 0) {
    KELVO_CHECK(plt.empty());
    return 0;
  }
  KELVO_CHECK(plt.compare(0, kPltHeader.size(), kPltHeader) == 0);
  const auto lines = CrLfLines(std::string_view(plt).substr(kPltHeader.size()), "PLT file");
  KELVO_CHECK(lines.size() == kept,
              std::to_string(lines.size()) + " lines for " + std::to_string(kept) + " dated records");
  KELVO_CHECK(converter.totals.bad == count - kept);
  for (const std::string_view line : lines) KELVO_CHECK(line.size() <= kMaxPltLineBytes, std::string(line));
  return 0;
}
