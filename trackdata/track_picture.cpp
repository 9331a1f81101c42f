/*
 * Turns a log's records, marks and statistics into a list of shapes in pixel coordinates, and maps
 * records to pixels and back. Layout does the computing in one pass from top to bottom: caption,
 * track area, projection, track line, scale bar, then the profile panels below. The shapes are
 * appended back to front. Layout also stores the projection and the time axis in the picture, and
 * the lookup methods reuse them, so their answers line up with the drawn track and profiles. Marks
 * and statistics must come from the same records, as ComputeTrackStats produces them.
 */
#include "trackdata/track_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "trackdata/track_stats_text.h"

namespace kelvo {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Length of one degree of latitude, about 111195 m, on the mean earth radius that the track
// statistics also use.
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180.0;
constexpr float kMargin = 8;
constexpr float kCaptionHeight = 22;
constexpr float kAxisLabelWidth = 52;
constexpr float kTimeLabelHeight = 18;
constexpr float kProfileGap = 8;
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

// Axis label text: no decimals from 100 up or for a whole value, otherwise one. So 12 gives "12",
// 99.5 gives "99.5" and 100.4 gives "100".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, std::fabs(v) >= 100 || v == std::floor(v) ? "%.0f" : "%.1f", v);
  return buf;
}

// A round length (1, 2 or 5 times a power of ten) of at most `most` metres.
double RoundMetres(double most) {
  // The lower bound keeps log10 away from zero. For 730 m the unit is 100 and 5 * 100 fits, giving
  // 500; for 180 m both 500 and 200 are too long, giving 100.
  double unit = std::pow(10.0, std::floor(std::log10(std::max(most, 1e-3))));
  for (double f : {5.0, 2.0, 1.0})
    if (f * unit <= most) return f * unit;
  return unit;
}

// UtcText puts the time after ten characters of date and a space: "2024-05-01 07:08:09" becomes
// "07:08:09".
std::string TimeOfDay(int64_t ms) { return UtcText(ms).substr(11); }

// Keeps, per pixel column, the first, lowest, highest and last value in the
// order they came; a new line starts at every segment break.
class ColumnReducer {
 public:
  explicit ColumnReducer(std::vector<Shape>& out, Colour colour) : out_(out), colour_(colour) {}
  void Add(float x, float y, bool newLine) {
    const int column = static_cast<int>(std::floor(x));
    // A change of column only moves the finished column into line_, so the line runs on; a segment
    // break also emits the line as a shape.
    if (newLine || !open_ || column != column_) Flush(newLine || !open_);
    if (!open_) {
      open_ = true;
      column_ = column;
      first_ = low_ = high_ = last_ = {x, y};
      // Zero means that the first point is still the extreme. Later points are numbered from 2, so
      // a nonzero value also tells which extreme came first.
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
  // Adds the open column to the line as at most four points, in order of arrival, so spikes
  // survive however many records share a pixel. Screen heights 50, 70, 30, 40 give first 50, low
  // 70, high 30, last 40. The last point may repeat an extreme.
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
      // A line of one point is doubled, so that the polyline has two ends.
      if (line_.size() == 1) line_.push_back(line_.front());
      out_.push_back(LineShape(std::move(line_), colour_, 1.5f, Shape::Role::Profile));
      // The vector was moved from; clearing it gives it a known empty state for the next line.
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

// The units named here must match the conversions in valueOf inside Layout.
const char* ProfileTitle(TrackPicture::Profile profile) {
  switch (profile) {
    case TrackPicture::Profile::Altitude: return "Altitude (m)";
    case TrackPicture::Profile::Speed: return "Speed (km/h)";
    case TrackPicture::Profile::HeartRate: return "Heart rate (bpm)";
  }
  return "";
}

PixelPoint TrackPicture::Project(int32_t lat, int32_t lon) const {
  double east = RawToDegrees(lon) - west_;
  // A track across the antimeridian has its west edge at, say, 179.5, and a point at -179.5 then
  // lies -359 degrees east, which becomes 1. The westernmost point gives exactly 0, as west_ went
  // through the same conversion.
  if (east < 0) east += 360.0;
  // Screen y grows downwards, so latitude is measured down from the north edge.
  return {static_cast<float>(originX_ + east * cosLat_ * pixelsPerDegree_),
          static_cast<float>(originY_ + (north_ - RawToDegrees(lat)) * pixelsPerDegree_)};
}

TrackPicture TrackPicture::Layout(SbpRecordView records, const std::vector<PointMark>& marks,
                                  const TrackStats& stats, int width, int height,
                                  const std::string& title) {
  TrackPicture p;
  p.width_ = std::max(width, 1);
  p.height_ = std::max(height, 1);
  // This is a view of the records, not a copy: their bytes must outlive the picture for the
  // lookups to work.
  p.records_ = records;
  p.marks_ = marks;
  // Gives each record a mark, so the loops below can index both by the same number.
  p.marks_.resize(records.size());
  p.hasPosition_ = stats.HasPosition();
  const float w = static_cast<float>(p.width_), h = static_cast<float>(p.height_);
  std::vector<Shape>& shapes = p.shapes_;
  shapes.push_back(RectShape({0, 0, w, h}, kBackground, kNoColour));

  std::string caption = title;
  auto add = [&caption](const std::string& part) {
    if (!caption.empty()) caption += "   ";
    caption += part;
  };
  if (stats.HasPosition()) {
    // Sixteen characters keep the date, hours and minutes and drop the seconds.
    add(UtcText(stats.firstUtcMs).substr(0, 16) + " UTC");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f km", stats.distanceM / 1000.0);
    add(buf);
    add(DurationText(stats.DurationMs()));
  }
  if (stats.LeftOut() > 0) add(std::to_string(stats.LeftOut()) + " of " + std::to_string(stats.points) + " points left out");
  shapes.push_back(TextShape({kMargin, kMargin + 12}, caption, Shape::Align::Left, 13, true));

  const float top = kMargin + kCaptionHeight;
  // Returning here leaves profiles_ empty and hasPosition_ false, which is what makes the lookup
  // methods answer with nothing instead of using a projection that was not set.
  if (!stats.HasPosition()) {
    p.trackArea_ = {kMargin, top, std::max(w - 2 * kMargin, 1.f), std::max(h - top - kMargin, 1.f)};
    shapes.push_back(RectShape(p.trackArea_, kPanel, kFrame));
    shapes.push_back(TextShape({w / 2, top + p.trackArea_.height / 2 + 6}, kNoPositionText,
                               Shape::Align::Centre, 16, true));
    return p;
  }

  // Profiles: each only when the log has it; together at most half the height.
  std::vector<Profile> shown;
  if (stats.hasAltitude) shown.push_back(Profile::Altitude);
  if (stats.hasSpeed) shown.push_back(Profile::Speed);
  if (stats.hrCount > 0) shown.push_back(Profile::HeartRate);
  float panel = 0;
  if (!shown.empty()) {
    // For a height of 600 the room is (600 - 30 - 8) / 2 - 18 = 263 pixels, and three panels get
    // about 80 each. In a low window the minimum of 24 wins over the half-height limit, and the
    // track area shrinks instead.
    const float room = (h - top - kMargin) * 0.5f - kTimeLabelHeight;
    panel = std::clamp(room / shown.size() - kProfileGap, 24.f, 110.f);
  }
  const float profilesHeight =
      shown.empty() ? 0 : shown.size() * (panel + kProfileGap) + kTimeLabelHeight;
  p.trackArea_ = {kMargin, top, std::max(w - 2 * kMargin, 1.f),
                  std::max(h - top - kMargin - profilesHeight, 1.f)};
  shapes.push_back(RectShape(p.trackArea_, kPanel, kFrame));

  // The projection: the box fitted into the area with a margin, x scaled by
  // the cosine of the mean latitude.
  double latSum = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (p.marks_[i].verdict == PointVerdict::Used) latSum += RawToDegrees(records[i].lat());
  // stats.used counts the same records as the loop above, so the sum and the divisor belong
  // together.
  const double meanLat = latSum / stats.used;
  // The lower limit, reached at about 89.4 degrees of latitude, keeps a track near a pole from
  // losing its width.
  p.cosLat_ = std::max(std::cos(meanLat * kPi / 180.0), 0.01);
  p.west_ = stats.box.west;
  p.north_ = stats.box.north;
  const double spanX = std::max(stats.box.Width() * p.cosLat_, kLeastSpanDegrees);
  const double spanY = std::max(stats.box.north - stats.box.south, kLeastSpanDegrees);
  const float pad = 14;
  const double areaW = std::max(p.trackArea_.width - 2 * pad, 1.f);
  const double areaH = std::max(p.trackArea_.height - 2 * pad, 1.f);
  // The smaller scale lets both directions fit. An area of 600 by 300 with spans of 0.01 by 0.01
  // allows 60000 and 30000 pixels per degree; 30000 is taken.
  p.pixelsPerDegree_ = std::min(areaW / spanX, areaH / spanY);
  // Centring uses the true extent, not the least span: a track that never moved is 0 wide here,
  // and its origin falls in the middle of the area.
  const double drawnW = stats.box.Width() * p.cosLat_ * p.pixelsPerDegree_;
  const double drawnH = (stats.box.north - stats.box.south) * p.pixelsPerDegree_;
  p.originX_ = p.trackArea_.x + pad + (areaW - drawnW) / 2;
  p.originY_ = p.trackArea_.y + pad + (areaH - drawnH) / 2;

  // The track, one line per segment, a point kept once it is a pixel away.
  std::vector<PixelPoint> line;
  PixelPoint start, end;
  bool any = false;
  // Emits the collected points and empties the line. A segment with a single kept point has no
  // length to draw and becomes a small dot without the white outline.
  auto endLine = [&] {
    if (line.empty()) return;
    if (line.size() == 1) {
      shapes.push_back(CircleShape(line.front(), 2, kTrackColour, Shape::Role::Track));
      shapes.back().stroke = kNoColour;
    } else {
      shapes.push_back(LineShape(std::move(line), kTrackColour, 2, Shape::Role::Track));
    }
    line.clear();
  };
  PixelPoint lastSeen;
  for (size_t i = 0; i < records.size(); ++i) {
    const PointMark& m = p.marks_[i];
    if (m.verdict != PointVerdict::Used) continue;
    const PixelPoint q = p.Project(records[i].lat(), records[i].lon());
    if (m.startsSegment) {
      // lastSeen still belongs to the segment before, as it is updated at the end of the loop.
      // Adding it makes that segment end at its real last fix even when thinning had dropped it.
      if (!line.empty() && (line.back().x != lastSeen.x || line.back().y != lastSeen.y))
        line.push_back(lastSeen);
      endLine();
    }
    if (!any) start = q;
    any = true;
    end = q;
    // The distance is taken from the last kept point, not from the fix before, so slow movement
    // adds up: with steps of 0.4 pixels every third point is kept.
    if (line.empty() || std::fabs(q.x - line.back().x) >= 1 || std::fabs(q.y - line.back().y) >= 1)
      line.push_back(q);
    lastSeen = q;
  }
  if (!line.empty() && (line.back().x != lastSeen.x || line.back().y != lastSeen.y))
    line.push_back(lastSeen);
  endLine();
  shapes.push_back(CircleShape(start, 6, kStartColour, Shape::Role::StartMark));
  shapes.push_back(TextShape({start.x + 9, start.y - 7}, "Start", Shape::Align::Left, 11));
  shapes.push_back(CircleShape(end, 6, kEndColour, Shape::Role::EndMark));
  shapes.push_back(TextShape({end.x + 9, end.y + 15}, "End", Shape::Align::Left, 11));

  // Scale bar: a round length of at most a quarter of the area's width.
  const double metresPerPixel = kMetresPerDegree / p.pixelsPerDegree_;
  // With an area 800 pixels wide at 2 m per pixel, a quarter is 400 m; the bar becomes 200 m, 100
  // pixels long, labelled "0.2 km".
  const double barMetres = RoundMetres(p.trackArea_.width / 4 * metresPerPixel);
  p.scaleKm_ = barMetres / 1000.0;
  p.scalePixels_ = static_cast<float>(barMetres / metresPerPixel);
  const float bx = p.trackArea_.x + 10, by = p.trackArea_.y + p.trackArea_.height - 10;
  shapes.push_back(LineShape({{bx, by - 5}, {bx, by}, {bx + p.scalePixels_, by}, {bx + p.scalePixels_, by - 5}},
                             kTextColour, 1.5f, Shape::Role::ScaleBar));
  char km[32];
  std::snprintf(km, sizeof km, "%g km", p.scaleKm_);
  shapes.push_back(TextShape({bx + p.scalePixels_ / 2, by - 5}, km, Shape::Align::Centre, 11));

  // Profiles over time, sharing one time axis.
  p.firstMs_ = stats.firstUtcMs;
  p.lastMs_ = stats.lastUtcMs;
  float y = p.trackArea_.y + p.trackArea_.height + kProfileGap;
  const float plotX = kMargin + kAxisLabelWidth;
  const float plotW = std::max(w - plotX - kMargin, 1.f);
  // The height is filled in once the panels below have been placed.
  p.timeAxis_ = {plotX, y, plotW, 0};
  const double span = static_cast<double>(p.lastMs_ - p.firstMs_);
  for (Profile kind : shown) {
    const PixelRect plot{plotX, y, plotW, panel};
    p.profiles_.emplace_back(kind, plot);
    shapes.push_back(RectShape(plot, kPanel, kFrame));
    // Fetches the value to plot in the unit of the title: centimetres to metres, cm/s to km/h
    // (1000 gives 36). False means no value; a heart rate of 0 counts as no reading.
    auto valueOf = [kind](const SbpRecord& r, double& v) {
      switch (kind) {
        case Profile::Altitude: v = r.alt() / 100.0; return true;
        case Profile::Speed: v = r.sog() * 0.036; return true;
        case Profile::HeartRate: v = r.bpm(); return r.bpm() != 0;
      }
      return false;
    };
    double lo = 0, hi = 0;
    bool seen = false;
    for (size_t i = 0; i < records.size(); ++i) {
      double v;
      if (p.marks_[i].verdict != PointVerdict::Used || !valueOf(records[i], v)) continue;
      // The first value sets both bounds, so the initial zeros do not stretch the range.
      lo = seen ? std::min(lo, v) : v;
      hi = seen ? std::max(hi, v) : v;
      seen = true;
    }
    if (kind == Profile::Speed) lo = 0;
    // A flat series would divide by zero below. A constant altitude of 50 gets the range 49 to 51
    // and runs through the middle of the panel.
    if (hi - lo < 1e-9) {
      hi += 1;
      lo -= kind == Profile::Speed ? 0 : 1;
    }
    ColumnReducer reducer(shapes, ProfileColour(kind));
    for (size_t i = 0; i < records.size(); ++i) {
      double v;
      const PointMark& m = p.marks_[i];
      if (m.verdict != PointVerdict::Used || !valueOf(records[i], v)) continue;
      // A Used verdict implies a valid date, so the optional holds a value here. ProfileXOf relies
      // on the same rule.
      const double t = static_cast<double>(*RecordUtcMs(records[i]) - p.firstMs_);
      // Without any time span, all points go to the middle of the axis.
      const float x = static_cast<float>(plotX + (span > 0 ? t / span * plotW : plotW / 2));
      // The highest value lies on the panel's top edge and the lowest on its bottom edge.
      const float vy = static_cast<float>(y + panel - (v - lo) / (hi - lo) * panel);
      reducer.Add(x, vy, m.startsSegment);
    }
    reducer.Finish();
    // The title on a backdrop of its own, readable over a dense line.
    const std::string titleText = ProfileTitle(kind);
    // The backdrop's width is estimated at 7.2 pixels per character, as no font is measured here.
    shapes.push_back(RectShape({plotX + 1, y + 1, 7.2f * titleText.size() + 6, 16}, kBackground, kNoColour));
    shapes.back().role = Shape::Role::Label;
    shapes.push_back(TextShape({plotX + 4, y + 13}, titleText, Shape::Align::Left, 11, true));
    shapes.back().fill = ProfileColour(kind);
    shapes.push_back(TextShape({plotX - 4, y + 10}, Number(hi), Shape::Align::Right, 10));
    shapes.push_back(TextShape({plotX - 4, y + panel}, Number(lo), Shape::Align::Right, 10));
    y += panel + kProfileGap;
  }
  if (!shown.empty()) {
    // One axis rectangle covers all panels together with the gap after each.
    p.timeAxis_.height = y - p.timeAxis_.y;
    const float ty = y + 6;
    shapes.push_back(TextShape({plotX, ty}, TimeOfDay(p.firstMs_), Shape::Align::Left, 10));
    shapes.push_back(TextShape({plotX + plotW / 2, ty}, "UTC, " + DurationText(stats.DurationMs()),
                               Shape::Align::Centre, 10));
    shapes.push_back(TextShape({plotX + plotW, ty}, TimeOfDay(p.lastMs_), Shape::Align::Right, 10));
  }
  return p;
}

// Gives a point for each used record, also for one that thinning left out of the drawn line.
// Left-out records and indexes past the end give nothing.
std::optional<PixelPoint> TrackPicture::TrackPointOf(size_t record) const {
  if (!hasPosition_ || record >= records_.size() || marks_[record].verdict != PointVerdict::Used)
    return std::nullopt;
  return Project(records_[record].lat(), records_[record].lon());
}

std::optional<float> TrackPicture::ProfileXOf(size_t record) const {
  if (profiles_.empty() || record >= records_.size() || marks_[record].verdict != PointVerdict::Used)
    return std::nullopt;
  const double span = static_cast<double>(lastMs_ - firstMs_);
  const double t = static_cast<double>(*RecordUtcMs(records_[record]) - firstMs_);
  // This repeats the x formula of the profile loop in Layout; the two must change together, or a
  // position looked up here drifts off the curves.
  return static_cast<float>(timeAxis_.x + (span > 0 ? t / span * timeAxis_.width : timeAxis_.width / 2));
}

// Projects every used record anew and compares squared distances, so the cost grows with the
// length of the log.
std::optional<size_t> TrackPicture::NearestRecord(PixelPoint at, float maxDistance) const {
  if (!hasPosition_) return std::nullopt;
  std::optional<size_t> best;
  float bestD2 = maxDistance * maxDistance;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (marks_[i].verdict != PointVerdict::Used) continue;
    const PixelPoint q = Project(records_[i].lat(), records_[i].lon());
    const float d2 = (q.x - at.x) * (q.x - at.x) + (q.y - at.y) * (q.y - at.y);
    if (d2 <= bestD2) {
      // The first hit may lie exactly at maxDistance; after that only a strictly nearer one
      // replaces it. With distances 10, 6 and 6 and a limit of 10, the second record wins.
      if (!best || d2 < bestD2) best = i;
      bestD2 = d2;
    }
  }
  return best;
}

}  // namespace kelvo
