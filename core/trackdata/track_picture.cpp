/*
 * Turns a log's used fixes and its statistics into a flat list of shapes in pixel coordinates:
 * background, caption, track, start and end marks, scale bar and profile panels. A Plane gives the
 * local projection, FixOnPlane puts a record on it, and a walk feeds those fixes one by one to
 * LayOut, from arrays kept in TrackPoints or straight from a record source. LayOut fixes all sizes
 * and scales before that single walk, then appends shapes back to front, since later ones cover
 * earlier ones. The scale and origin it stores let the lookups at the end map records to pixels
 * and back, but only when the TrackPoints were kept.
 */
#include "trackdata/track_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "trackdata/track_stats_text.h"

namespace kelvo {
namespace {

constexpr double kPi = 3.14159265358979323846;
// One degree along a meridian, about 111195 m. It serves for both axes of the picture, because x
// is already shrunk by the cosine of the latitude.
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180.0;
constexpr float kMargin = 8;
constexpr float kCaptionHeight = 22;
constexpr float kAxisLabelWidth = 52;
constexpr float kTimeLabelHeight = 18;
constexpr float kProfileGap = 8;
constexpr float kLeastTrackHeight = 120;
constexpr float kLeastProfileHeight = 32;
// The smallest extent drawn, in degrees (about 11 m), so a track that never
// moved is a dot in the middle rather than a division by zero.
constexpr double kLeastSpanDegrees = 1e-4;

constexpr Colour kBackground = 0xFFFFFF;
constexpr Colour kFrame = 0xB0B0B0;
constexpr Colour kPanel = 0xF6F6F6;
constexpr Colour kTextColour = 0x303030;
constexpr Colour kTrackColour = 0x1F5FBF;
constexpr Colour kStartColour = 0x2A9D3A;
constexpr Colour kEndColour = 0xD62828;

Colour ProfileColour(TrackPicture::Profile p) {
  switch (p) {
    case TrackPicture::Profile::Altitude: return 0x8C6D31;
    case TrackPicture::Profile::Speed: return 0x1F77B4;
    case TrackPicture::Profile::HeartRate: return 0xD62728;
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new profile lacks its colour.
  return kTextColour;
}

Shape RectShape(PixelRect r, Colour fill, Colour stroke) {
  Shape s;
  s.kind = Shape::Kind::Rect;
  s.rect = r;
  s.fill = fill;
  s.stroke = stroke;
  return s;
}

// The text's colour goes into fill, not stroke, so a caller that wants another colour changes fill
// on the returned shape.
Shape TextShape(PixelPoint at, std::string text, Shape::Align align, float size = 12,
                bool bold = false) {
  Shape s;
  s.kind = Shape::Kind::Text;
  s.at = at;
  s.text = std::move(text);
  s.align = align;
  s.fontSize = size;
  s.bold = bold;
  s.fill = kTextColour;
  s.role = Shape::Role::Label;
  return s;
}

Shape LineShape(std::vector<PixelPoint> points, Colour colour, float width, Shape::Role role) {
  Shape s;
  s.role = role;
  s.kind = Shape::Kind::Polyline;
  s.points = std::move(points);
  s.stroke = colour;
  s.width = width;
  return s;
}

Shape CircleShape(PixelPoint at, float radius, Colour fill, Shape::Role role) {
  Shape s;
  s.role = role;
  s.kind = Shape::Kind::Circle;
  s.at = at;
  s.radius = radius;
  s.fill = fill;
  s.stroke = 0xFFFFFF;
  s.width = 1.5f;
  return s;
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, std::fabs(v) >= 100 || v == std::floor(v) ? "%.0f" : "%.1f", v);
  return buf;
}

// A round length (1, 2 or 5 times a power of ten) of at most `most` metres.
double RoundMetres(double most) {
  // The floor keeps log10 away from zero. For most = 730 the unit is 100, and 5 * 100 is the first
  // product that fits, so the result is 500.
  double unit = std::pow(10.0, std::floor(std::log10(std::max(most, 1e-3))));
  for (double f : {5.0, 2.0, 1.0})
    if (f * unit <= most) return f * unit;
  // Comes into play when most lies below the floor of 1e-3; the result is then larger than most,
  // but still positive.
  return unit;
}

// Drops the 11 characters before the time of day. UtcText must give at least that many, as substr
// throws on a shorter text.
std::string TimeOfDay(int64_t ms) { return UtcText(ms).substr(11); }

// Keeps, per pixel column, the first, lowest, highest and last value in the
// order they came; a new line starts at every segment break.
class ColumnReducer {
 public:
  explicit ColumnReducer(std::vector<Shape>& out, Colour colour) : out_(out), colour_(colour) {}
  // A change of column only empties the column into the current line, which goes on; newLine also
  // ends that line. Calls must come in time order, since a column that is left is not reopened.
  void Add(float x, float y, bool newLine) {
    const int column = static_cast<int>(std::floor(x));
    if (newLine || !open_ || column != column_) Flush(newLine || !open_);
    if (!open_) {
      open_ = true;
      column_ = column;
      first_ = low_ = high_ = last_ = {x, y};
      // Zero means that the first value is still the extreme. Later values count from 2, so a
      // positive position both marks a separate extreme and tells which of the two came first.
      lowAt_ = highAt_ = 0;
      count_ = 1;
      return;
    }
    ++count_;
    if (y > low_.y) {  // lower on screen: a smaller value
      low_ = {x, y};
      lowAt_ = count_;
    }
    if (y < high_.y) {
      high_ = {x, y};
      highAt_ = count_;
    }
    last_ = {x, y};
  }
  void Finish() { Flush(true); }

 private:
  // Adds at most four points per column. Heights 5, 9, 2, 6 in one column give all four in that
  // order: first 5, low 9 (position 2), high 2 (position 3), last 6. The order of arrival keeps
  // the line from doubling back within the column.
  void Flush(bool endLine) {
    if (open_) {
      line_.push_back(first_);
      if (lowAt_ > 0 && highAt_ > 0) {
        line_.push_back(lowAt_ < highAt_ ? low_ : high_);
        line_.push_back(lowAt_ < highAt_ ? high_ : low_);
      } else if (lowAt_ > 0) {
        line_.push_back(low_);
      } else if (highAt_ > 0) {
        line_.push_back(high_);
      }
      if (count_ > 1) line_.push_back(last_);
      open_ = false;
    }
    if (endLine && !line_.empty()) {
      // A polyline needs two points, so a lone value is doubled into a line of no length.
      if (line_.size() == 1) line_.push_back(line_.front());
      out_.push_back(LineShape(std::move(line_), colour_, 1, Shape::Role::Profile));
      // The vector was moved from; clear puts it back into a known empty state for the next line.
      line_.clear();
    }
  }

  std::vector<Shape>& out_;
  Colour colour_;
  std::vector<PixelPoint> line_;
  bool open_ = false;
  int column_ = 0;
  PixelPoint first_, low_, high_, last_;
  int lowAt_ = 0, highAt_ = 0, count_ = 0;
};

}  // namespace

const char* ProfileTitle(TrackPicture::Profile profile) {
  switch (profile) {
    case TrackPicture::Profile::Altitude: return "Altitude (m)";
    case TrackPicture::Profile::Speed: return "Speed (km/h)";
    case TrackPicture::Profile::HeartRate: return "Heart rate (bpm)";
  }
  return "";
}

namespace {

// The plane a log's fixes are drawn on: longitude east of the box's west
// edge scaled by the cosine of the mean latitude, latitude south of its
// north edge, both in degrees.
struct Plane {
  double cosLat = 1;
  int64_t westRaw = 0;  // 1e-7 degree
  double north = 0;
};

Plane PlaneOf(const TrackStats& stats) {
  // Near a pole the cosine goes to zero and would squeeze the track to no width, so it stays at
  // 0.01 or more. The west edge is rounded rather than cut, so that a product just below a whole
  // raw unit does not land one unit too far west.
  return {std::max(std::cos(stats.meanLatDeg * kPi / 180.0), 0.01), std::llround(stats.box.west * 1e7),
          stats.box.north};
}

PlaneFix FixOnPlane(const SbpRecord& r, const PointMark& mark, const Plane& plane, const TrackStats& stats) {
  PlaneFix f;
  // In whole raw units, so the west edge itself is never taken as 360 east.
  int64_t eastRaw = static_cast<int64_t>(r.lon()) - plane.westRaw;
  // Carries a track over the date line: with the west edge at 179.5 and a fix at -179.8 the
  // difference is -359.3 degrees, which becomes 0.7 degrees east.
  if (eastRaw < 0) eastRaw += 3600000000LL;
  f.east = static_cast<float>(eastRaw * 1e-7 * plane.cosLat);
  f.south = static_cast<float>(plane.north - r.lat() * 1e-7);
  const double span = static_cast<double>(stats.lastUtcMs - stats.firstUtcMs);
  // A record without a time is placed at the start of the time axis.
  const double t = static_cast<double>(RecordUtcMs(r).value_or(stats.firstUtcMs) - stats.firstUtcMs);
  // The share of the log's time from 0 to 1; when first and last time are equal, the fixes sit in
  // the middle.
  f.when = span > 0 ? static_cast<float>(t / span) : 0.5f;
  f.altitudeM = static_cast<float>(r.alt() / 100.0);
  // Turns cm/s into km/h: 1000 becomes 36.
  f.speedKmh = static_cast<float>(r.sog() * 0.036);
  f.bpm = r.bpm();
  f.startsSegment = mark.startsSegment;
  return f;
}

}  // namespace

// Gathers the used fixes as parallel arrays, where one index means the same fix in each of them.
// The result is never null: without a position, or with fewer marks than records (which would be
// read past their end), it is simply empty.
std::shared_ptr<const TrackPoints> TrackPoints::Of(SbpRecordView records, const std::vector<PointMark>& marks,
                                                    const TrackStats& stats) {
  auto points = std::make_shared<TrackPoints>();
  TrackPoints& p = *points;
  if (!stats.HasPosition() || marks.size() < records.size()) return points;
  const Plane plane = PlaneOf(stats);
  p.cosLat = plane.cosLat;
  p.westRaw = plane.westRaw;
  p.north = plane.north;
  for (auto* v : {&p.east, &p.south, &p.when, &p.altitudeM, &p.speedKmh}) v->reserve(stats.used);
  p.record.reserve(stats.used);
  p.bpm.reserve(stats.used);
  p.startsSegment.reserve(stats.used);
  for (size_t i = 0; i < records.size(); ++i) {
    if (marks[i].verdict != PointVerdict::Used) continue;
    // Indices are added in rising order, which the binary search in FixOf depends on.
    p.record.push_back(static_cast<uint32_t>(i));
    const PlaneFix f = FixOnPlane(records[i], marks[i], plane, stats);
    p.east.push_back(f.east);
    p.south.push_back(f.south);
    p.when.push_back(f.when);
    p.altitudeM.push_back(f.altitudeM);
    p.speedKmh.push_back(f.speedKmh);
    p.bpm.push_back(f.bpm);
    p.startsSegment.push_back(f.startsSegment ? 1 : 0);
  }
  return points;
}

// Turns a record index into an index of the arrays. With used records 0, 2 and 5, record 2 gives 1
// and record 3 gives nothing.
std::optional<size_t> TrackPoints::FixOf(size_t record) const {
  const auto it = std::lower_bound(this->record.begin(), this->record.end(), record);
  if (it == this->record.end() || *it != record) return std::nullopt;
  return static_cast<size_t>(it - this->record.begin());
}

// Counts capacity rather than size, as that is what the vectors hold in memory; bpm and
// startsSegment count as one byte an element.
size_t TrackPoints::BytesHeld() const {
  return record.capacity() * sizeof(uint32_t) +
         (east.capacity() + south.capacity() + when.capacity() + altitudeM.capacity() + speedKmh.capacity()) *
             sizeof(float) +
         bpm.capacity() + startsSegment.capacity();
}

// Takes any position, not just a used fix, with the projection LayOut stored. A longitude slightly
// west of the box wraps and lands almost 360 degrees to the east, far outside the picture. Without
// a position the result is a default point, which the caller cannot tell from a real one.
PixelPoint TrackPicture::Project(int32_t lat, int32_t lon) const {
  if (!hasPosition_) return {};
  int64_t eastRaw = static_cast<int64_t>(lon) - westRaw_;
  if (eastRaw < 0) eastRaw += 3600000000LL;
  return {static_cast<float>(originX_ + eastRaw * 1e-7 * cosLat_ * pixelsPerDegree_),
          static_cast<float>(originY_ + (north_ - lat * 1e-7) * pixelsPerDegree_)};
}

TrackPicture TrackPicture::Layout(SbpRecordView records, const std::vector<PointMark>& marks,
                                  const TrackStats& stats, int width, int height,
                                  const std::string& title) {
  return Layout(TrackPoints::Of(records, marks, stats), stats, width, height, title);
}

TrackPicture TrackPicture::Layout(std::shared_ptr<const TrackPoints> points, const TrackStats& stats,
                                  int width, int height, const std::string& title) {
  TrackPicture p;
  p.points_ = std::move(points);
  const TrackPoints* pts = p.points_.get();
  const bool hasFixes = pts != nullptr && !pts->record.empty();
  // The walk reads through pts without a test for null. That holds because LayOut returns before
  // walking when hasFixes is false.
  const PlaneFixWalk walk = [pts](const std::function<void(const PlaneFix&)>& take) {
    for (size_t i = 0; i < pts->record.size(); ++i) {
      take({pts->east[i], pts->south[i], pts->when[i], pts->altitudeM[i], pts->speedKmh[i], pts->bpm[i],
            pts->startsSegment[i] != 0});
    }
  };
  p.LayOut(stats, hasFixes, walk, width, height, title);
  return p;
}

TrackPicture TrackPicture::Layout(SbpRecordSource& records, const TrackStats& stats, int width, int height,
                                  const std::string& title) {
  // points_ stays null here, so TrackPointOf, ProfileXOf and NearestRecord give nothing for a
  // picture laid out this way.
  TrackPicture p;
  const Plane plane = PlaneOf(stats);
  // The records are judged again as the statistics judged them, and each
  // used fix goes straight into the lines: nothing per fix is kept.
  const PlaneFixWalk walk = [&](const std::function<void(const PlaneFix&)>& take) {
    ComputeTrackStats(records, kDefaultMovingSogCmS, [&](size_t, const SbpRecord& r, const PointMark& mark) {
      if (mark.verdict == PointVerdict::Used) take(FixOnPlane(r, mark, plane, stats));
    });
  };
  p.LayOut(stats, stats.HasPosition(), walk, width, height, title);
  return p;
}

// Needs the statistics of the same log that walk delivers: box, time span and value ranges come
// from them, and nothing is rescaled after the walk. The walk must give fixes in log order, since
// segments, column reduction and the start and end marks depend on it.
void TrackPicture::LayOut(const TrackStats& stats, bool hasFixes, const PlaneFixWalk& walk, int width, int height,
                          const std::string& title) {
  TrackPicture& p = *this;
  p.width_ = std::max(width, 1);
  p.height_ = std::max(height, 1);
  p.hasPosition_ = stats.HasPosition() && hasFixes;
  const Plane plane = PlaneOf(stats);
  p.cosLat_ = plane.cosLat;
  p.westRaw_ = plane.westRaw;
  p.north_ = plane.north;
  const float w = static_cast<float>(p.width_), h = static_cast<float>(p.height_);
  std::vector<Shape>& shapes = p.shapes_;
  shapes.push_back(RectShape({0, 0, w, h}, kBackground, kNoColour));

  std::string caption = title;
  auto add = [&caption](const std::string& part) {
    if (!caption.empty()) caption += "   ";
    caption += part;
  };
  if (p.hasPosition_) {
    // The first 16 characters take in the date and the first five characters of the time of day.
    add(UtcText(stats.firstUtcMs).substr(0, 16) + " UTC");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f km", stats.distanceM / 1000.0);
    add(buf);
    add(DurationText(stats.DurationMs()));
  }
  // Added without a position too, so that an empty picture still tells how many points were left
  // out.
  if (stats.LeftOut() > 0) add(std::to_string(stats.LeftOut()) + " of " + std::to_string(stats.points) + " points left out");
  shapes.push_back(TextShape({kMargin, kMargin + 12}, caption, Shape::Align::Left, 13, true));

  const float top = kMargin + kCaptionHeight;
  if (!p.hasPosition_) {
    p.trackArea_ = {kMargin, top, std::max(w - 2 * kMargin, 1.f), std::max(h - top - kMargin, 1.f)};
    shapes.push_back(RectShape(p.trackArea_, kPanel, kFrame));
    shapes.push_back(TextShape({w / 2, top + p.trackArea_.height / 2 + 6}, kNoPositionText,
                               Shape::Align::Centre, 16, true));
    return;
  }

  // Profiles: each only when the log has it; together at most half the height.
  std::vector<Profile> shown;
  if (stats.hasAltitude) shown.push_back(Profile::Altitude);
  if (stats.hasSpeed) shown.push_back(Profile::Speed);
  if (stats.hrCount > 0) shown.push_back(Profile::HeartRate);
  // A short picture keeps the track at least kLeastTrackHeight high and
  // leaves out the profiles that do not fit, the last first.
  const float room = h - top - kMargin - kLeastTrackHeight - kTimeLabelHeight;
  // Each profile needs at least 32 + 8 pixels. A height of 250 leaves room = 250 - 30 - 8 - 120 -
  // 18 = 74, so one fits. The test for room <= 0 matters because converting a negative float to
  // size_t is undefined.
  const size_t fit = room <= 0 ? 0 : static_cast<size_t>(room / (kLeastProfileHeight + kProfileGap));
  if (shown.size() > fit) shown.resize(fit);
  float panel = 0;
  if (!shown.empty()) {
    const float half = (h - top - kMargin) * 0.5f - kTimeLabelHeight;
    // With height 250 and one profile, half is 88 and the panel 80; the next line cuts it to 74 -
    // 8 = 66, which leaves the track exactly 120. That cut cannot go below kLeastProfileHeight, as
    // the number of profiles was already limited to what fits.
    panel = std::clamp(half / shown.size() - kProfileGap, kLeastProfileHeight, 110.f);
    panel = std::min(panel, room / shown.size() - kProfileGap);  // the track's least height first
  }
  const float profilesHeight =
      shown.empty() ? 0 : shown.size() * (panel + kProfileGap) + kTimeLabelHeight;
  p.trackArea_ = {kMargin, top, std::max(w - 2 * kMargin, 1.f),
                  std::max(h - top - kMargin - profilesHeight, 1.f)};
  shapes.push_back(RectShape(p.trackArea_, kPanel, kFrame));

  // The projection: the box fitted into the area with a margin, x scaled by
  // the cosine of the mean latitude.
  const double spanX = std::max(stats.box.Width() * plane.cosLat, kLeastSpanDegrees);
  const double spanY = std::max(stats.box.north - stats.box.south, kLeastSpanDegrees);
  const float pad = 14;
  const double areaW = std::max(p.trackArea_.width - 2 * pad, 1.f);
  const double areaH = std::max(p.trackArea_.height - 2 * pad, 1.f);
  // One scale for both axes keeps the track's shape, and the smaller one makes both fit. An area
  // of 600 by 300 with spans of 0.02 degrees gives 15000 pixels per degree, so the track is 300
  // wide with 150 free on either side.
  p.pixelsPerDegree_ = std::min(areaW / spanX, areaH / spanY);
  // Uses the true extent, not the widened span: for a track that never moved both sizes are 0, and
  // the origin falls on the centre of the area.
  const double drawnW = stats.box.Width() * plane.cosLat * p.pixelsPerDegree_;
  const double drawnH = (stats.box.north - stats.box.south) * p.pixelsPerDegree_;
  p.originX_ = p.trackArea_.x + pad + (areaW - drawnW) / 2;
  p.originY_ = p.trackArea_.y + pad + (areaH - drawnH) / 2;

  // Where each profile lies and how its values scale, before any fix comes.
  struct ProfilePlot {
    Profile kind = Profile::Altitude;
    PixelRect plot;
    double lo = 0, hi = 0, scale = 1;
    // Filled during the walk and held back, so that the panel's background can go into the list
    // first.
    std::vector<Shape> lines;
  };
  std::vector<ProfilePlot> plots;
  float y = p.trackArea_.y + p.trackArea_.height + kProfileGap;
  const float plotX = kMargin + kAxisLabelWidth;
  const float plotW = std::max(w - plotX - kMargin, 1.f);
  p.timeAxis_ = {plotX, y, plotW, 0};
  for (Profile kind : shown) {
    ProfilePlot pp;
    pp.kind = kind;
    pp.plot = {plotX, y, plotW, panel};
    // The ranges are the statistics' own, over the same used fixes.
    switch (kind) {
      case Profile::Altitude: pp.lo = stats.altMinM, pp.hi = stats.altMaxM; break;
      case Profile::Speed: pp.hi = stats.maxSpeedKmh; break;
      case Profile::HeartRate: pp.lo = stats.hrMin, pp.hi = stats.hrMax; break;
    }
    // A flat profile would divide by zero. A constant altitude of 120 gets the range 119 to 121
    // and runs through the middle; a speed of 0 throughout gets 0 to 1 and runs along the bottom.
    if (pp.hi - pp.lo < 1e-9) {
      pp.hi += 1;
      pp.lo -= kind == Profile::Speed ? 0 : 1;
    }
    pp.scale = panel / (pp.hi - pp.lo);
    plots.push_back(std::move(pp));
    y += panel + kProfileGap;
  }

  // One walk over the fixes draws everything that follows them: the track,
  // one line per segment, a point kept once it is a pixel away; and each
  // profile reduced to its pixel columns.
  const float k = static_cast<float>(p.pixelsPerDegree_);
  const float ox = static_cast<float>(p.originX_), oy = static_cast<float>(p.originY_);
  auto at = [&](const PlaneFix& f) { return PixelPoint{ox + f.east * k, oy + f.south * k}; };
  std::vector<Shape> track;
  std::vector<PixelPoint> line;
  // Ends the current segment. A segment of a single point has no line to show and becomes a dot,
  // without the white rim that the marks have.
  auto endLine = [&] {
    if (line.empty()) return;
    if (line.size() == 1) {
      track.push_back(CircleShape(line.front(), 2, kTrackColour, Shape::Role::Track));
      track.back().stroke = kNoColour;
    } else {
      track.push_back(LineShape(std::move(line), kTrackColour, 2, Shape::Role::Track));
    }
    line.clear();
  };
  std::vector<ColumnReducer> reducers;
  reducers.reserve(plots.size());
  // Each reducer refers to the lines of its plot, so plots must not grow or be reordered from here
  // until Finish; reducers[i] belongs to plots[i].
  for (ProfilePlot& pp : plots) reducers.emplace_back(pp.lines, ProfileColour(pp.kind));
  PixelPoint lastSeen, start;
  bool any = false;
  walk([&](const PlaneFix& f) {
    const PixelPoint q = at(f);
    if (!any) start = q;
    any = true;
    // Thinning may have skipped the segment's last fix, so it is added before the line ends.
    // lastSeen still holds the previous fix here, because it is updated further down.
    if (f.startsSegment) {
      if (!line.empty() && (line.back().x != lastSeen.x || line.back().y != lastSeen.y))
        line.push_back(lastSeen);
      endLine();
    }
    // A move of one pixel on either axis is enough. Of fixes at x 10, 10.4, 10.9 and 11.2 on one
    // height, 10 and 11.2 are kept.
    if (line.empty() || std::fabs(q.x - line.back().x) >= 1 || std::fabs(q.y - line.back().y) >= 1)
      line.push_back(q);
    lastSeen = q;
    for (size_t i = 0; i < plots.size(); ++i) {
      const ProfilePlot& pp = plots[i];
      double v = 0;
      switch (pp.kind) {
        case Profile::Altitude: v = f.altitudeM; break;
        case Profile::Speed: v = f.speedKmh; break;
        case Profile::HeartRate:
          // Goes on to the next profile, not the next fix; a zero drawn as a value would pull the
          // line to the bottom of its panel.
          if (f.bpm == 0) continue;  // no reading
          v = f.bpm;
          break;
      }
      // Screen y grows downward, so the value is taken off the panel's bottom edge. With lo 100,
      // hi 200 and a panel of 50 pixels, 150 lies 25 pixels above the bottom.
      reducers[i].Add(plotX + f.when * plotW, static_cast<float>(pp.plot.y + panel - (v - pp.lo) * pp.scale),
                      f.startsSegment);
    }
  });
  // No segment start follows the last fix, so the final segment is completed here in the same way.
  if (!line.empty() && (line.back().x != lastSeen.x || line.back().y != lastSeen.y))
    line.push_back(lastSeen);
  endLine();
  // Without this the last column and the open line of each profile would be lost. It must come
  // before the lines are moved into the shapes.
  for (ColumnReducer& r : reducers) r.Finish();
  for (Shape& t : track) shapes.push_back(std::move(t));

  // Each mark's word beside it, on whichever side keeps it inside the area.
  const PixelRect& area = p.trackArea_;
  auto mark = [&](PixelPoint q, Colour colour, Shape::Role role, const char* word, bool above) {
    shapes.push_back(CircleShape(q, 6, colour, role));
    // Allows 45 pixels for the word. With the area's right edge at 608, a mark at 570 gets its
    // word on the left.
    const bool left = q.x + 45 > area.x + area.width;
    // The two tests run in this order, so in an area too low for either place the word ends up
    // above the mark.
    if (above && q.y - 7 < area.y + 14) above = false;
    if (!above && q.y + 15 > area.y + area.height - 2) above = true;
    shapes.push_back(TextShape({left ? q.x - 9 : q.x + 9, above ? q.y - 7 : q.y + 15}, word,
                               left ? Shape::Align::Right : Shape::Align::Left, 11));
  };
  // No fix at all only when the log changed since its statistics were taken.
  if (any) {
    mark(start, kStartColour, Shape::Role::StartMark, "Start", true);
    mark(lastSeen, kEndColour, Shape::Role::EndMark, "End", false);
  }

  // Scale bar: a round length of at most a quarter of the area's width.
  const double metresPerPixel = kMetresPerDegree / p.pixelsPerDegree_;
  // With 584 pixels of width at 5 m per pixel, a quarter is 730 m; the bar becomes 500 m, 100
  // pixels long and labelled "0.5 km".
  const double barMetres = RoundMetres(p.trackArea_.width / 4 * metresPerPixel);
  p.scaleKm_ = barMetres / 1000.0;
  p.scalePixels_ = static_cast<float>(barMetres / metresPerPixel);
  const float bx = p.trackArea_.x + 10, by = p.trackArea_.y + p.trackArea_.height - 10;
  // Four points draw the bar with a short upright tick at each end.
  shapes.push_back(LineShape({{bx, by - 5}, {bx, by}, {bx + p.scalePixels_, by}, {bx + p.scalePixels_, by - 5}},
                             kTextColour, 1.5f, Shape::Role::ScaleBar));
  char km[32];
  std::snprintf(km, sizeof km, "%g km", p.scaleKm_);
  shapes.push_back(TextShape({bx + p.scalePixels_ / 2, by - 5}, km, Shape::Align::Centre, 11));

  // Profiles over time, sharing one time axis.
  for (ProfilePlot& pp : plots) {
    p.profiles_.emplace_back(pp.kind, pp.plot);
    shapes.push_back(RectShape(pp.plot, kPanel, kFrame));
    for (Shape& l : pp.lines) shapes.push_back(std::move(l));
    // The title on a backdrop of its own, readable over a dense line.
    const std::string titleText = ProfileTitle(pp.kind);
    const float py = pp.plot.y;
    // The width is estimated from the character count: the 12 characters of "Speed (km/h)" give
    // 92.4 pixels. A longer title widens the backdrop by itself.
    shapes.push_back(RectShape({plotX + 1, py + 1, 7.2f * titleText.size() + 6, 16}, kBackground, kNoColour));
    shapes.back().role = Shape::Role::Label;
    shapes.push_back(TextShape({plotX + 4, py + 13}, titleText, Shape::Align::Left, 11, true));
    shapes.back().fill = ProfileColour(pp.kind);
    shapes.push_back(TextShape({plotX - 4, py + 10}, Number(pp.hi), Shape::Align::Right, 10));
    shapes.push_back(TextShape({plotX - 4, py + panel}, Number(pp.lo), Shape::Align::Right, 10));
  }
  if (!shown.empty()) {
    // By now y lies below the last panel and its gap, so the axis spans all panels shown. With no
    // profile the height stays 0.
    p.timeAxis_.height = y - p.timeAxis_.y;
    const float ty = y + 6;
    shapes.push_back(TextShape({plotX, ty}, TimeOfDay(stats.firstUtcMs), Shape::Align::Left, 10));
    shapes.push_back(TextShape({plotX + plotW / 2, ty}, "UTC, " + DurationText(stats.DurationMs()),
                               Shape::Align::Centre, 10));
    shapes.push_back(TextShape({plotX + plotW, ty}, TimeOfDay(stats.lastUtcMs), Shape::Align::Right, 10));
  }
}

// Gives nothing for a record that was left out, so a caller can tell it from a drawn one.
std::optional<PixelPoint> TrackPicture::TrackPointOf(size_t record) const {
  if (!hasPosition_ || !points_) return std::nullopt;
  const std::optional<size_t> i = points_->FixOf(record);
  if (!i) return std::nullopt;
  return PixelPoint{static_cast<float>(originX_ + points_->east[*i] * pixelsPerDegree_),
                    static_cast<float>(originY_ + points_->south[*i] * pixelsPerDegree_)};
}

std::optional<float> TrackPicture::ProfileXOf(size_t record) const {
  // Asks for profiles_ rather than a position, since a short picture may show the track with no
  // profile and so no time axis.
  if (profiles_.empty() || !points_) return std::nullopt;
  const std::optional<size_t> i = points_->FixOf(record);
  if (!i) return std::nullopt;
  return timeAxis_.x + points_->when[*i] * timeAxis_.width;
}

// Compares squared distances over all used fixes, so the cost grows with the log's length. Fixes
// between those kept in the drawn line are found too.
std::optional<size_t> TrackPicture::NearestRecord(PixelPoint at, float maxDistance) const {
  if (!hasPosition_ || !points_) return std::nullopt;
  std::optional<size_t> best;
  float bestD2 = maxDistance * maxDistance;
  const TrackPoints& pts = *points_;
  for (size_t i = 0; i < pts.record.size(); ++i) {
    const float x = static_cast<float>(originX_ + pts.east[i] * pixelsPerDegree_);
    const float y = static_cast<float>(originY_ + pts.south[i] * pixelsPerDegree_);
    const float d2 = (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y);
    // bestD2 starts as the limit, so a fix exactly at maxDistance still counts. Between equally
    // near fixes the earliest record stays.
    if (d2 <= bestD2) {
      if (!best || d2 < bestD2) best = pts.record[i];
      bestD2 = d2;
    }
  }
  return best;
}

}  // namespace kelvo
