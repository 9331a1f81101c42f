// The track picture as plain SVG text.
#include <cstdio>
#include <string>

#include "trackdata/track_picture.h"

namespace kelvo {
namespace {

void AppendNumber(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  out += buf;
}

// kNoColour is tested before the mask, which keeps the low 24 bits only. The buffer fits exactly:
// '#', six digits and the terminator.
std::string ColourText(Colour c) {
  if (c == kNoColour) return "none";
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", c & 0xFFFFFFu);
  return buf;
}

// Each source character is looked at once, so the ampersand of an entity just written is not
// escaped again: "a<b" gives "a&lt;b".
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The leading space lets calls follow the element name or one another directly.
void Attribute(std::string& out, const char* name, double v) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendNumber(out, v);
  out += '"';
}

void Paint(std::string& out, const Shape& s) {
  out += " fill=\"" + ColourText(s.fill) + "\" stroke=\"" + ColourText(s.stroke) + "\"";
  if (s.stroke != kNoColour) Attribute(out, "stroke-width", s.width);
}

}  // namespace

// Shapes are written in list order, and SVG paints later elements over earlier ones, so the order
// in the picture decides what lies on top.
std::string TrackPictureSvg(const TrackPicture& picture) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The viewBox repeats the width and height, so shape coordinates are used without scaling.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(picture.Width()) +
         "\" height=\"" + std::to_string(picture.Height()) + "\" viewBox=\"0 0 " +
         std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) +
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  for (const Shape& s : picture.Shapes()) {
    switch (s.kind) {
      case Shape::Kind::Polyline:
        // Without fill="none" SVG would fill the area the line encloses with black.
        out += "<polyline fill=\"none\" stroke=\"" + ColourText(s.stroke) + "\"";
        Attribute(out, "stroke-width", s.width);
        out += " stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
        for (size_t i = 0; i < s.points.size(); ++i) {
          if (i) out += ' ';
          AppendNumber(out, s.points[i].x);
          out += ',';
          AppendNumber(out, s.points[i].y);
        }
        out += "\"/>\n";
        break;
      case Shape::Kind::Rect:
        out += "<rect";
        Attribute(out, "x", s.rect.x);
        Attribute(out, "y", s.rect.y);
        Attribute(out, "width", s.rect.width);
        Attribute(out, "height", s.rect.height);
        Paint(out, s);
        out += "/>\n";
        break;
      case Shape::Kind::Circle:
        out += "<circle";
        Attribute(out, "cx", s.at.x);
        Attribute(out, "cy", s.at.y);
        Attribute(out, "r", s.radius);
        Paint(out, s);
        out += "/>\n";
        break;
      case Shape::Kind::Text:
        out += "<text";
        Attribute(out, "x", s.at.x);
        Attribute(out, "y", s.at.y);
        Attribute(out, "font-size", s.fontSize);
        out += " fill=\"" + ColourText(s.fill) + "\"";
        if (s.bold) out += " font-weight=\"bold\"";
        // Left needs no attribute because SVG anchors text at its start by default.
        if (s.align != Shape::Align::Left)
          out += s.align == Shape::Align::Centre ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
        out += '>';
        // The label is the only free text in the output; the other values are numbers, colours or
        // fixed words, so it alone is escaped.
        out += Escaped(s.text);
        out += "</text>\n";
        break;
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace kelvo
