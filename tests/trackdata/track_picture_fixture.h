// Records at given seconds and places, and the track picture laid out over
// them with their marks and statistics.
#pragma once

#include <string>
#include <vector>

#include "track_fixtures.h"
#include "trackdata/track_picture.h"
#include "trackdata/track_stats.h"

namespace kelvo {

using test::RecordFields;

inline RecordFields Fix(unsigned seconds, int32_t lat, int32_t lon, int32_t altCm = 0, uint16_t sog = 0,
                        uint8_t bpm = 0, uint8_t flags = 0) {
  RecordFields f;
  f.utc = PackDateTime(12, 3, 5, seconds / 3600, seconds / 60 % 60, seconds % 60);
  f.msec = 0;
  f.lat = lat;
  f.lon = lon;
  f.alt = altCm;
  f.sog = sog;
  f.bpm = bpm;
  f.flags = flags;
  return f;
}

// Records, their marks and statistics, and the picture over them.
struct Drawn {
  std::vector<uint8_t> bytes;
  std::vector<PointMark> marks;
  TrackStats stats;
  TrackPicture picture;

  Drawn(std::vector<uint8_t> b, int width, int height, const std::string& title = {})
      : bytes(std::move(b)) {
    const SbpRecordView view = SbpRecordView::Over(bytes.data(), bytes.size());
    stats = ComputeTrackStats(view, kDefaultMovingSogCmS, &marks);
    picture = TrackPicture::Layout(view, marks, stats, width, height, title);
  }
  std::vector<const Shape*> WithRole(Shape::Role role) const {
    std::vector<const Shape*> out;
    for (const Shape& s : picture.Shapes())
      if (s.role == role) out.push_back(&s);
    return out;
  }
  bool HasText(const std::string& text) const {
    for (const Shape& s : picture.Shapes())
      if (s.kind == Shape::Kind::Text && s.text == text) return true;
    return false;
  }
};

}  // namespace kelvo
