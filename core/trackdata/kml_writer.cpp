#include "trackdata/kml_writer.h"

#include "trackdata/xml_fields.h"

namespace kelvo {

namespace {

// Records [first, end) of one segment.
struct Segment {
  size_t first = 0;
  size_t end = 0;
};

bool IsPlaced(const SbpRecord& r) { return IsOnTheGlobe(r.lat(), r.lon()); }

// The segment that begins at the first placed record from `from` on: it ends
// at the next placed record that starts a logged segment (with split), or
// with the log. Empty (first == end) when no placed record is left. Each
// segment is walked several times (line, times, positions, heart rates);
// nothing is kept of it.
Segment SegmentFrom(SbpRecordSource& records, size_t from, bool split) {
  const size_t size = records.size();
  Segment s{records.Find(from, size, IsPlaced), size};
  if (split && s.first < size) {
    s.end = records.Find(s.first + 1, size,
                         [](const SbpRecord& r) { return (r.flags() & kFlagNewSegment) && IsPlaced(r); });
  }
  return s;
}

void PutCoordinates(TextOut& out, const SbpRecord& r, char separator) {
  PutDegrees(out, r.lon());
  out.Char(separator);
  PutDegrees(out, r.lat());
  out.Char(separator);
  PutHundredths(out, r.alt());
}

void PutLine(TrackFileOutput& file, SbpRecordSource& records, const Segment& s) {
  TextOut& out = file.out();
  file.Room();
  out.Str("<Placemark><name>Path</name><styleUrl>#lineStyle</styleUrl>"
          "<LineString><tessellate>1</tessellate><coordinates>\n");
  records.ForEach(s.first, s.end, [&](const SbpRecord& r) {
    if (!IsPlaced(r)) return;
    file.Room();
    PutCoordinates(out, r, ',');
    out.Char('\n');
  });
  file.Room();
  out.Str("</coordinates></LineString></Placemark>\n");
}

bool IsReplayPoint(const SbpRecord& r) {
  return IsPlaced(r) && IsRealPointTime(DecodePackedDateTime(r.utc()));
}

void PutReplay(TrackFileOutput& file, SbpRecordSource& records, const Segment& s) {
  size_t timed = 0;
  records.ForEach(s.first, s.end, [&](const SbpRecord& r) { timed += IsReplayPoint(r); });
  if (timed == 0) return;
  TextOut& out = file.out();
  file.Room();
  out.Str("<Placemark><name>Replay</name><styleUrl>#lineStyle</styleUrl><gx:Track>\n");
  // gx:Track lists every time first, then every position, then the values
  // beside them, all in the same order.
  records.ForEach(s.first, s.end, [&](const SbpRecord& r) {
    if (!IsReplayPoint(r)) return;
    file.Room();
    out.Str("<when>");
    PutIsoTime(out, DecodePackedDateTime(r.utc()).time, r.msec());
    out.Str("</when>\n");
  });
  records.ForEach(s.first, s.end, [&](const SbpRecord& r) {
    if (!IsReplayPoint(r)) return;
    file.Room();
    out.Str("<gx:coord>");
    PutCoordinates(out, r, ' ');
    out.Str("</gx:coord>\n");
  });
  // The heart rates, one gx:value per `when` as the array needs; 0 bpm is
  // no reading and its value is left empty. A segment without any reading
  // has no array at all.
  bool anyRate = false;
  records.ForEach(s.first, s.end, [&](const SbpRecord& r) { anyRate = anyRate || (IsReplayPoint(r) && r.bpm() != 0); });
  file.Room();
  if (anyRate) {
    out.Str("<ExtendedData><SchemaData schemaUrl=\"#kelvoTrack\"><gx:SimpleArrayData name=\"heartRate\">\n");
    records.ForEach(s.first, s.end, [&](const SbpRecord& r) {
      if (!IsReplayPoint(r)) return;
      file.Room();
      if (r.bpm() == 0) {
        out.Str("<gx:value/>\n");
        return;
      }
      out.Str("<gx:value>");
      out.Unsigned(r.bpm());
      out.Str("</gx:value>\n");
    });
    file.Room();
    out.Str("</gx:SimpleArrayData></SchemaData></ExtendedData>");
  }
  out.Str("</gx:Track></Placemark>\n");
}

}  // namespace

TrackFileResult WriteKmlFrom(SbpRecordSource& records, const std::string& path, const TrackFileOptions& options) {
  TrackFileResult result;
  TrackFileOutput file(path);
  if (file.ok()) {
    TextOut& out = file.out();
    out.Str("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
            "<Document><name>");
    PutXmlText(out, options.name);
    out.Str("</name>\n"
            "<Style id=\"lineStyle\"><LineStyle><color>A00000A0</color><width>5</width></LineStyle></Style>\n"
            "<Schema id=\"kelvoTrack\"><gx:SimpleArrayField name=\"heartRate\" type=\"int\">"
            "<displayName>Heart rate</displayName></gx:SimpleArrayField></Schema>\n"
            "<Folder><name>Tracks</name>\n");
    const bool split = options.splitSegments;
    for (Segment s = SegmentFrom(records, 0, split); s.first < s.end; s = SegmentFrom(records, s.end, split))
      PutLine(file, records, s);
    file.Room();
    out.Str("</Folder>\n<Folder><name>Replay</name>\n");
    for (Segment s = SegmentFrom(records, 0, split); s.first < s.end; s = SegmentFrom(records, s.end, split))
      PutReplay(file, records, s);
    file.Room();
    out.Str("</Folder>\n</Document>\n</kml>\n");
    records.ForEach(0, records.size(), [&](const SbpRecord& r) {
      if (IsPlaced(r)) {
        ++result.points;
      } else {
        ++result.leftOut;
      }
    });
  }
  // A log read only in part is no track of it: the temporary file goes.
  if (records.failed()) return UnreadLogResult(path);
  result.ok = file.Commit();
  result.error = file.error();
  return result;
}

TrackFileResult WriteKmlFile(SbpRecordView records, const std::string& path, const TrackFileOptions& options) {
  SbpRecordSource source(records);
  return WriteKmlFrom(source, path, options);
}

}  // namespace kelvo
