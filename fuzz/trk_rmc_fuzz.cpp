// A 64 KB track-memory image made of the input through the RMC export: each quarter's file holds a GGA and an RMC sentence for
// every record before the end mark (at most 1000), within the text buffer.
// Each quarter is also formatted from a copy of exactly its 1000 record
// slots into a buffer of exactly the promised size, so that a read of the
// unused tail or a write past the text is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "trackdata/trk_rmc.h"

namespace {

using namespace kelvo;
using namespace kelvo::fuzz;

bool IsEndMark(const uint8_t* r) {
  return (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) ||
         (r[0] == 0xFF && r[1] == 0xFF && r[2] == 0xFF && r[3] == 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First byte odd: the rest repeated over the whole image (every quarter
  // full of records); even: the rest once, then erased memory.
  if (size == 0) return 0;
  const uint8_t* bytes = data + 1;
  const size_t n = size - 1;
  std::vector<uint8_t> image(kTrkImageBytes, 0xFF);
  if ((data[0] & 1) != 0) {
    for (size_t i = 0; n > 0 && i < image.size(); ++i) image[i] = bytes[i % n];
  } else {
    std::memcpy(image.data(), bytes, n < image.size() ? n : image.size());
  }
  // The export writes its files to the current folder.
  const InPrivateFolder here;
  if (!WriteWholeFile("image.bin", image.data(), image.size())) Fail("cannot write the image");

  const OperationResult exported = ExportTrkImageToRmc("image.bin");
  KELVO_CHECK(exported.ok(), exported.detail);
  KELVO_CHECK(exported.boxes.size() == 1 && exported.boxes[0] == "TRK To RMC conversion complete!");

  const size_t slots = kTrkQuarterRecordLimit * kTrkPointRecordBytes;
  for (int q = 0; q < 4; ++q) {
    const uint8_t* quarter = image.data() + q * kTrkQuarterBytes;
    uint32_t records = 0;
    while (records < kTrkQuarterRecordLimit && !IsEndMark(quarter + records * kTrkPointRecordBytes))
      ++records;

    const std::string name = "TRK_" + std::to_string(q) + "_RMC.TXT";
    const std::string text = ReadWholeFile(name);
    KELVO_CHECK(text.size() <= kTrkQuarterTextBytes, name);
    const auto sentences = CrLfLines(text, name.c_str());
    KELVO_CHECK(sentences.size() == 2u * records,
                name + ": " + std::to_string(sentences.size()) + " sentences for " +
                    std::to_string(records) + " records");
    for (size_t i = 0; i < sentences.size(); i += 2) {
      CheckNmeaSentence(sentences[i], "GPGGA");
      CheckNmeaSentence(sentences[i + 1], "GPRMC");
      CheckNmeaPositions(sentences[i], 2);
      CheckNmeaPositions(sentences[i + 1], 3);
    }

    const auto exact = std::make_unique<uint8_t[]>(slots);
    std::memcpy(exact.get(), quarter, slots);
    const auto buffer = std::make_unique<char[]>(kTrkQuarterTextBytes);
    const size_t n = WriteTrkQuarterNmea(exact.get(), kTrkQuarterRecordLimit, buffer.get(),
                                         kTrkQuarterTextBytes);
    KELVO_CHECK(n == text.size() && std::memcmp(buffer.get(), text.data(), n) == 0, name);
  }
  return 0;
}
