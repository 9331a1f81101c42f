// The picture of a track: the line on a plane (longitude scaled by the
// cosine of the mean latitude, so shapes are true), start and end marks, a
// scale bar in km, and below it the altitude, speed and heart rate over time,
// each only when the log has it. Laid out for a size in pixels as a list of
// shapes that the SVG writer and the window's painter draw alike.
//
// Lines are reduced to the pixels drawn: along the track a point is kept
// once it lies a pixel or more from the last one kept; a profile keeps per
// pixel column its first, lowest, highest and last value, so no peak is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trackdata/sbp_record.h"
#include "trackdata/sbp_record_source.h"
#include "trackdata/track_stats.h"

namespace kelvo {

struct PixelPoint {
  float x = 0, y = 0;
};

struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(PixelPoint p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// 0xRRGGBB; kNoColour for no fill or no outline.
using Colour = uint32_t;
inline constexpr Colour kNoColour = 0xFFFFFFFFu;

struct Shape {
  enum class Kind { Polyline, Rect, Circle, Text };
  Kind kind = Kind::Polyline;
  // What the shape shows, for a painter that treats parts apart.
  enum class Role { Frame, Track, StartMark, EndMark, ScaleBar, Profile, Label };
  Role role = Role::Frame;
  std::vector<PixelPoint> points;  // Polyline
  PixelRect rect;                  // Rect
  PixelPoint at;                   // Circle: the centre; Text: the base line's anchor
  float radius = 0;                // Circle
  Colour stroke = kNoColour;
  Colour fill = kNoColour;
  float width = 1;  // outline or line width
  std::string text;
  enum class Align { Left, Centre, Right };
  Align align = Align::Left;
  float fontSize = 12;
  bool bold = false;
};

// What the picture takes of one used fix: its place on the plane (degrees
// east of the box's west edge, scaled by the cosine of the mean latitude,
// and south of its north edge), its time from 0 at the first UTC to 1 at
// the last, and its values.
struct PlaneFix {
  float east = 0, south = 0;
  float when = 0;
  float altitudeM = 0, speedKmh = 0;
  uint8_t bpm = 0;
  bool startsSegment = false;
};

// Hands every used fix of a log, in logging order, to the function given.
using PlaneFixWalk = std::function<void(const std::function<void(const PlaneFix&)>&)>;

// What the picture needs of a log's used fixes, whatever the picture's size:
// worked out once per log, then laid out for every size by scaling alone.
struct TrackPoints {
  static std::shared_ptr<const TrackPoints> Of(SbpRecordView records, const std::vector<PointMark>& marks,
                                               const TrackStats& stats);
  // Per used fix, in logging order.
  std::vector<uint32_t> record;         // its index among the records
  std::vector<float> east, south;       // degrees on the plane from the box's west and north edges,
                                        // east scaled by cos(mean latitude)
  std::vector<float> when;              // 0 to 1 from the first to the last UTC
  std::vector<float> altitudeM, speedKmh;
  std::vector<uint8_t> bpm;
  std::vector<uint8_t> startsSegment;
  double cosLat = 1;        // cosine of the mean latitude
  int64_t westRaw = 0;      // the box's west edge, 1e-7 degree
  double north = 0;         // the box's north edge, degrees
  // The fix of a record, or nullopt for a record left out.
  std::optional<size_t> FixOf(size_t record) const;
  size_t BytesHeld() const;
};

class TrackPicture {
 public:
  enum class Profile { Altitude, Speed, HeartRate };

  // The picture of the records for width x height pixels. marks and stats
  // are ComputeTrackStats' for the same records, which are read only here.
  // The title heads the picture.
  static TrackPicture Layout(SbpRecordView records, const std::vector<PointMark>& marks,
                             const TrackStats& stats, int width, int height,
                             const std::string& title = {});
  // The same from points prepared once (what a window that is resized uses).
  static TrackPicture Layout(std::shared_ptr<const TrackPoints> points, const TrackStats& stats,
                             int width, int height, const std::string& title = {});
  // The same read once more from a source (a log file of any length): each
  // used fix goes straight into the lines drawn and nothing per fix is
  // kept, so the picture knows no record (TrackPointOf, ProfileXOf and
  // NearestRecord give none). stats are ComputeTrackStats' for the source.
  static TrackPicture Layout(SbpRecordSource& records, const TrackStats& stats, int width, int height,
                             const std::string& title = {});

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<Shape>& Shapes() const { return shapes_; }
  bool HasPosition() const { return hasPosition_; }
  const PixelRect& TrackArea() const { return trackArea_; }
  // The profiles drawn, top to bottom, with their plot areas.
  const std::vector<std::pair<Profile, PixelRect>>& Profiles() const { return profiles_; }
  // Scale bar: its length in km and in pixels.
  double ScaleKm() const { return scaleKm_; }
  float ScalePixels() const { return scalePixels_; }

  // Where a record is drawn on the track; nullopt for a record left out.
  std::optional<PixelPoint> TrackPointOf(size_t record) const;
  // Where a record lies along the profiles' time axis; nullopt when left out.
  std::optional<float> ProfileXOf(size_t record) const;
  // The used record drawn nearest to a point of the track area, when one
  // lies within maxDistance pixels.
  std::optional<size_t> NearestRecord(PixelPoint p, float maxDistance) const;

  // Where a position (1e-7 degree) is drawn.
  PixelPoint Project(int32_t lat, int32_t lon) const;

 private:
  int width_ = 0, height_ = 0;
  bool hasPosition_ = false;
  std::vector<Shape> shapes_;
  PixelRect trackArea_;
  std::vector<std::pair<Profile, PixelRect>> profiles_;
  double scaleKm_ = 0;
  float scalePixels_ = 0;

  // Lays the picture out for the fixes the walk hands over; hasFixes: it
  // hands over at least one.
  void LayOut(const TrackStats& stats, bool hasFixes, const PlaneFixWalk& walk, int width, int height,
              const std::string& title);

  std::shared_ptr<const TrackPoints> points_;  // none when laid out from a source
  // Projection: x = east * pixelsPerDegree + originX, y = south * pixelsPerDegree + originY.
  double pixelsPerDegree_ = 1, originX_ = 0, originY_ = 0;
  // The plane: the cosine of the mean latitude, the box's west and north edges.
  double cosLat_ = 1;
  int64_t westRaw_ = 0;
  double north_ = 0;
  PixelRect timeAxis_;
};

// The picture as an SVG document (plain text, no scripts or links).
std::string TrackPictureSvg(const TrackPicture& picture);

// "Altitude (m)", "Speed (km/h)", "Heart rate (bpm)".
const char* ProfileTitle(TrackPicture::Profile profile);

}  // namespace kelvo
