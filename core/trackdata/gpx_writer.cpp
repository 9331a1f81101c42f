/*
 * Streams a log's records into one GPX track in a single pass, so point data goes straight from
 * the record source to the output's text buffer. The header leaves the track and its first segment
 * open, each record on the globe adds one point, and the closing tags follow the last record.
 * Nothing takes the final name until the commit at the end, which is skipped when the source
 * reports a failed read.
 */
#include "trackdata/gpx_writer.h"

#include "trackdata/xml_fields.h"

namespace kelvo {

namespace {

void PutHeader(TextOut& out, const std::string& name) {
  out.Str("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<gpx version=\"1.1\" creator=\"Kelvo Updater\" xmlns=\"http://www.topografix.com/GPX/1/1\""
          " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:gpxtpx=\"");
  out.Str(kGpxTrackPointExtensionNamespace);
  out.Str("\" xmlns:kelvo=\"");
  out.Str(kKelvoExtensionNamespace);
  out.Str("\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd ");
  out.Str(kGpxTrackPointExtensionNamespace);
  out.Str(" http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\n<metadata><name>");
  PutXmlText(out, name);
  out.Str("</name></metadata>\n<trk><name>");
  PutXmlText(out, name);
  out.Str("</name>\n<trkseg>\n");
}

// The order of the elements is fixed by the GPX schema: ele, time, sat, hdop, then extensions.
// Inside the Garmin extension it is hr, speed, course. An optional value is left out whole, never
// written empty.
void PutPoint(TextOut& out, const SbpRecord& r) {
  // The schema's longitudes stop short of 180: the same meridian is -180.
  const int32_t lon = r.lon() == kRawDegrees180 ? -kRawDegrees180 : r.lon();
  out.Str("<trkpt lat=\"");
  PutDegrees(out, r.lat());
  out.Str("\" lon=\"");
  PutDegrees(out, lon);
  out.Str("\"><ele>");
  PutHundredths(out, r.alt());
  out.Str("</ele>");
  const DecodedTime decoded = DecodePackedDateTime(r.utc());
  if (IsRealPointTime(decoded)) {
    out.Str("<time>");
    PutIsoTime(out, decoded.time, r.msec());
    out.Str("</time>");
  }
  out.Str("<sat>");
  out.Unsigned(r.svidCount());
  out.Str("</sat><hdop>");
  // The raw value counts fifths, printed with one decimal in integer arithmetic: 7 gives 7 / 5 = 1
  // and (7 % 5) * 2 = 4, so 1.4.
  out.Unsigned(r.hdop() / 5u);
  out.Char('.');
  out.Unsigned((r.hdop() % 5u) * 2u);
  out.Str("</hdop><extensions><gpxtpx:TrackPointExtension>");
  // 0 is no reading: the schema's heart rates start at 1.
  if (r.bpm() != 0) {
    out.Str("<gpxtpx:hr>");
    out.Unsigned(r.bpm());
    out.Str("</gpxtpx:hr>");
  }
  out.Str("<gpxtpx:speed>");
  PutHundredths(out, r.sog());  // cm/s as m/s
  out.Str("</gpxtpx:speed>");
  // Courses are below 360 degrees; a larger value is no course.
  if (r.cog() < 36000) {
    out.Str("<gpxtpx:course>");
    PutHundredths(out, r.cog());
    out.Str("</gpxtpx:course>");
  }
  out.Str("</gpxtpx:TrackPointExtension><kelvo:climbRate>");
  out.Int(r.climbRate());
  out.Str("</kelvo:climbRate></extensions></trkpt>\n");
}

}  // namespace

TrackFileResult WriteGpxFrom(SbpRecordSource& records, const std::string& path, const TrackFileOptions& options) {
  TrackFileResult result;
  TrackFileOutput file(path);
  if (file.ok()) {
    TextOut& out = file.out();
    PutHeader(out, options.name);
    records.ForEach(0, records.size(), [&](const SbpRecord& r) {
      if (!IsOnTheGlobe(r.lat(), r.lon())) {
        ++result.leftOut;
        return;
      }
      file.Room();
      // The header has already opened a segment, so a flag on the first point written must not
      // open another, or an empty trkseg would precede it.
      if (options.splitSegments && (r.flags() & kFlagNewSegment) && result.points > 0) out.Str("</trkseg>\n<trkseg>\n");
      PutPoint(out, r);
      ++result.points;
    });
    file.Room();
    out.Str("</trkseg>\n</trk>\n</gpx>\n");
  }
  // A log read only in part is no track of it: the temporary file goes.
  if (records.failed()) return UnreadLogResult(path);
  // Also reached when the output could not be opened: the loop was skipped, and ok and error carry
  // the outcome to the caller.
  result.ok = file.Commit();
  result.error = file.error();
  return result;
}

TrackFileResult WriteGpxFile(SbpRecordView records, const std::string& path, const TrackFileOptions& options) {
  SbpRecordSource source(records);
  return WriteGpxFrom(source, path, options);
}

}  // namespace kelvo
