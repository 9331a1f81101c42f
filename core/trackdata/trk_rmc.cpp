#include "trackdata/trk_rmc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "files/ascii_text.h"
#include "trackdata/conversion.h"
#include "trackdata/nmea_fields.h"
#include "trackdata/sbp_record.h"
#include "trackdata/text_format.h"
#include "trackdata/track_file_output.h"

namespace kelvo {

namespace {

bool IsEndMark(const uint8_t* r) {
  return (r[0] == 0x00 && r[1] == 0x00 && r[2] == 0x00 && r[3] == 0x00) ||
         (r[0] == 0xFF && r[1] == 0xFF && r[2] == 0xFF && r[3] == 0xFF);
}


}  // namespace

size_t WriteTrkQuarterNmea(const uint8_t* quarter, uint32_t limit, char* buffer, size_t capacity) {
  TextOut out(buffer, capacity);
  for (uint32_t i = 0; i < limit; ++i) {
    const uint8_t* r = quarter + i * kTrkPointRecordBytes;
    if (IsEndMark(r)) break;
    const size_t recordStart = out.size();
    const PointTime t = DecodePackedDateTime(ReadLe32(r)).time;
    const double lat = RawToDegrees(static_cast<int32_t>(ReadLe32(r + 4)));
    const double lon = RawToDegrees(static_cast<int32_t>(ReadLe32(r + 8)));
    const int altitude = static_cast<int>(ReadLe16(r + 12)) - 1000;
    const unsigned course = r[14];
    const unsigned speedKmh = r[15];

    const size_t gga = out.size();
    out.Str("$GPGGA,");
    PutNmeaTime(out, t);
    out.Char(',');
    PutNmeaPosition(out, lat, lon);
    out.Str(",1,04,,");
    out.Int(altitude);
    out.Str(".0,M,,,,");
    if (!FinishNmeaSentence(out, gga)) {
      out.Rewind(recordStart);
      break;
    }

    // The image keeps whole seconds and whole degrees of course.
    if (!PutNmeaRmc(out, t, 0, lat, lon, static_cast<double>(speedKmh * 1000u) * KnotFactor,
                    course * 100u)) {
      out.Rewind(recordStart);
      break;
    }
  }
  return out.size();
}

std::optional<std::string> FindTrkImage(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string wanted = Lower(kTrkImageName);
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (Lower(name) == wanted) found.push_back(name);
  }
  if (found.empty()) return std::nullopt;
  std::sort(found.begin(), found.end());
  std::string pick = found.front();
  for (const char* preferred : {kTrkImageName, "Drimo_TRK_64KB.BIN"})
    if (std::find(found.begin(), found.end(), preferred) != found.end()) {
      pick = preferred;
      break;
    }
  return (fs::path(folder) / pick).string();
}

OperationResult ExportTrkImageToRmc(const std::string& imagePath, std::vector<std::string>* written) {
  const LoadedFile image = LoadWholeFile(imagePath);
  if (image.code != kLoadOk) return Boxed(Outcome::Failed, "import trk file(64K bin) failed!", "cannot load " + imagePath);
  if (image.length != kTrkImageBytes) {
    return Boxed(Outcome::Failed, "Import trk file(64K bin) file size error!",
                 imagePath + " is " + std::to_string(image.length) + " bytes, not 65536");
  }
  std::vector<char> text(kTrkQuarterTextBytes);
  // Quarter files that could not be created or written; the other quarters
  // are still written.
  std::string failed;
  for (int q = 0; q < 4; ++q) {
    char name[32];
    std::snprintf(name, sizeof name, "TRK_%d_RMC.TXT", q);
    // Written under a temporary name that takes the file's name only when
    // complete: a full disk leaves no truncated file, and an older one stays.
    TrackFileOutput file(name);
    if (file.ok()) {
      const size_t n = WriteTrkQuarterNmea(image.data.data() + q * kTrkQuarterBytes,
                                           kTrkQuarterRecordLimit, text.data(), text.size());
      file.Write(text.data(), n);
    }
    // Closing flushes what is left: a full disk shows here at the latest.
    const bool ok = file.Commit();
    if (!ok) {
      failed += (failed.empty() ? "" : ", ") + std::string(name);
    } else if (written != nullptr) {
      written->push_back(name);
    }
  }
  if (!failed.empty())
    return Boxed(Outcome::Failed, "TRK To RMC conversion failed: cannot write " + failed + "!", "cannot write " + failed);
  return Boxed(Outcome::Done, "TRK To RMC conversion complete!");
}

OperationResult ExportCurrentTrkImageToRmc(std::vector<std::string>* written) {
  const std::optional<std::string> path = FindTrkImage(".");
  // With no file of that name the loader reports it as it reports any file
  // that cannot be opened.
  return ExportTrkImageToRmc(path ? *path : std::string(kTrkImageName), written);
}

}  // namespace kelvo
