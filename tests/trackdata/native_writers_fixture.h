// Small logs written by the native GPX and KML writers into a scratch folder,
// with the worked example and the counts the tests of the writers, of their
// XML fields and of their output files read them by.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "track_fixtures.h"
#include "trackdata/gpx_writer.h"
#include "trackdata/kml_writer.h"

namespace kelvo {

using test::RecordFields;

const RecordFields kWorkedExample{.hdop = 7,
                                  .svidCount = 8,
                                  .msec = 250,
                                  .utc = PackDateTime(12, 3, 5, 12, 34, 56),
                                  .lat = 225000001,
                                  .lon = -1202500000,
                                  .alt = -5,
                                  .sog = 257,
                                  .cog = 9005,
                                  .climbRate = -12,
                                  .flags = 0x08,
                                  .bpm = 72};

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The sizes of the runs of `item` between the `separator`s of a text, e.g.
// points per trkseg.
inline std::vector<size_t> RunSizes(const std::string& text, const std::string& separator, const std::string& item) {
  std::vector<size_t> sizes;
  size_t at = text.find(separator);
  while (at != std::string::npos) {
    const size_t next = text.find(separator, at + separator.size());
    sizes.push_back(Count(text.substr(at, next == std::string::npos ? std::string::npos : next - at), item));
    at = next;
  }
  return sizes;
}

class NativeWriters : public ::testing::Test {
 protected:
  // Writes the records with the writer and returns the file's text.
  template <typename Writer>
  std::string Write(Writer writer, const std::vector<uint8_t>& bytes, TrackFileOptions options = {"day1", false},
                    TrackFileResult* result = nullptr) {
    const TrackFileResult r = writer(SbpRecordView::Over(bytes.data(), bytes.size()), dir / "out.xml", options);
    EXPECT_TRUE(r.ok) << r.error;
    if (result) *result = r;
    return test::ReadFileBytes(dir / "out.xml");
  }
  test::ScratchDir dir{"kelvo-native"};
};

}  // namespace kelvo
