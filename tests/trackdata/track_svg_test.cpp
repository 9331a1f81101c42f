// The track picture as SVG text: every shape, its text escaped.
#include <gtest/gtest.h>

#include <string>

#include "track_picture_fixture.h"
#include "trackdata/track_picture.h"

namespace kelvo {
namespace {

TEST(TrackPicture, TheSvgHoldsEveryShapeWithItsTextEscaped) {
  Drawn d(test::Records({Fix(0, 0, 100000, 100, 200, 90), Fix(60, 0, 200000, 300, 200, 95)}), 320, 240,
          "a<b & c.sbp");
  const std::string svg = TrackPictureSvg(d.picture);
  // The search resumes one character past each hit, so the loop ends at npos and an absent string
  // counts as 0.
  auto count = [&svg](const std::string& what) {
    size_t n = 0;
    for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  size_t polylines = 0, texts = 0;
  // Each comparison adds 0 or 1. Taking the expected totals from the picture itself keeps the test
  // valid however many lines and labels the layout draws.
  for (const Shape& s : d.picture.Shapes()) {
    polylines += s.kind == Shape::Kind::Polyline;
    texts += s.kind == Shape::Kind::Text;
  }
  // With start position 0, rfind can match only at the very beginning, so this is a prefix check.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"240\""), std::string::npos);
  EXPECT_EQ(count("<polyline "), polylines);
  EXPECT_EQ(count("<text "), texts);
  EXPECT_EQ(count("<text "), count("</text>"));
  EXPECT_NE(svg.find(">a&lt;b &amp; c.sbp   2012-03-05 00:00 UTC"), std::string::npos);
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
  // The closing tag's six characters plus the newline make seven.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace kelvo
