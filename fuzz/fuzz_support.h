// What the fuzz targets share: a failed invariant that stops the run with its
// reason (libFuzzer then keeps the input), a private working folder, and
// checks of NMEA text.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "\n*** invariant failed: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::abort();
}

#define KELVO_CHECK(cond, ...)                                              \
  do {                                                                      \
    if (!(cond)) ::kelvo::fuzz::Fail(#cond __VA_OPT__(, ) __VA_ARGS__);     \
  } while (0)

// A fresh folder for the files a target writes, made on first use and removed when the process ends normally. The
// process stays where it was started, so that libFuzzer's corpus and crash
// files land where they were asked for.
inline const std::string& PrivateFolder() {
  namespace fs = std::filesystem;
  // Never destroyed: the exit handler that removes the folder still reads it.
  static const std::string& folder = *[] {
    // Memory-backed when there is such a folder: the targets write files for
    // every input.
    std::error_code ec;
    const fs::path parent = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto* pattern = new std::string((parent / "kelvo-fuzz-XXXXXX").string());
    if (mkdtemp(pattern->data()) == nullptr) Fail("cannot make a working folder", *pattern);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(PrivateFolder(), ec);
    });
    return pattern;
  }();
  return folder;
}

// A file name in the private folder.
inline std::string PrivatePath(const std::string& name) { return PrivateFolder() + "/" + name; }

// Runs in the private folder for its lifetime (for code that writes to the
// current folder), then goes back.
class InPrivateFolder {
 public:
  InPrivateFolder() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(PrivateFolder());
  }
  ~InPrivateFolder() { std::filesystem::current_path(previous_); }
  InPrivateFolder(const InPrivateFolder&) = delete;
  InPrivateFolder& operator=(const InPrivateFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

inline bool WriteWholeFile(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text, each with its CR LF; a text that does not end in
// CR LF, or has a lone CR or LF, fails.
inline std::vector<std::string_view> CrLfLines(std::string_view text, const char* what) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') Fail(what, "CR without LF");
      lines.push_back(text.substr(begin, i + 2 - begin));
      begin = i + 2;
      ++i;
    } else if (text[i] == '\n') {
      Fail(what, "LF without CR");
    }
  }
  if (begin != text.size()) Fail(what, "last line without CR LF");
  return lines;
}

inline unsigned HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

// A sentence "$<kind>,...*HH\r\n" whose checksum is the XOR of the characters
// between '$' and '*'.
inline void CheckNmeaSentence(std::string_view line, std::string_view kind) {
  if (line.size() < kind.size() + 7 || line[0] != '$' || line.substr(1, kind.size()) != kind ||
      line[1 + kind.size()] != ',')
    Fail("sentence of the wrong kind", std::string(line) + " (expected " + std::string(kind) + ")");
  const size_t star = line.size() - 5;
  if (line[star] != '*') Fail("sentence without checksum", std::string(line));
  unsigned sum = 0;
  for (size_t i = 1; i < star; ++i) {
    if (line[i] == '*' || line[i] == '$' || line[i] == '\r' || line[i] == '\n')
      Fail("stray character in sentence", std::string(line));
    sum ^= static_cast<unsigned char>(line[i]);
  }
  const unsigned hi = HexDigit(line[star + 1]), lo = HexDigit(line[star + 2]);
  if (hi > 15 || lo > 15 || (hi << 4 | lo) != sum) Fail("wrong NMEA checksum", std::string(line));
}

// Field `index` of a sentence (0 is "$GPxxx"), without its comma.
inline std::string_view NmeaField(std::string_view line, size_t index) {
  const std::string_view body = line.substr(0, line.size() - 5);
  size_t begin = 0;
  for (; index > 0; --index) {
    const size_t comma = body.find(',', begin);
    if (comma == std::string_view::npos) Fail("sentence too short", std::string(line));
    begin = comma + 1;
  }
  const size_t end = body.find(',', begin);
  return body.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// A position field "<degrees><mm.mmmm>" with degreeDigits or more digits of
// degrees: the minutes are below 60 and the hemisphere is one of the two.
inline void CheckNmeaPosition(std::string_view value, std::string_view hemisphere,
                              size_t degreeDigits, const char* hemispheres,
                              std::string_view line) {
  if (value.size() < degreeDigits + 7) Fail("position too short", std::string(line));
  for (size_t i = 0; i < value.size(); ++i) {
    const bool dot = i == value.size() - 5;
    if (dot ? value[i] != '.' : (value[i] < '0' || value[i] > '9'))
      Fail("position is not ddmm.mmmm", std::string(line));
  }
  if (value[value.size() - 7] > '5') Fail("minutes of 60 or more", std::string(line));
  if (hemisphere.size() != 1 || (hemisphere[0] != hemispheres[0] && hemisphere[0] != hemispheres[1]))
    Fail("bad hemisphere", std::string(line));
}

// The two position pairs of a GGA or RMC sentence, from field `first` on.
inline void CheckNmeaPositions(std::string_view line, size_t first) {
  CheckNmeaPosition(NmeaField(line, first), NmeaField(line, first + 1), 2, "NS", line);
  CheckNmeaPosition(NmeaField(line, first + 2), NmeaField(line, first + 3), 3, "EW", line);
}

// A packed date and time decoded on its own here: whether the PLT writer
// must keep the record (time and date in range, and a day of its month).
inline bool PackedTimeIsValid(uint32_t v) {
  const unsigned second = v & 63, minute = (v >> 6) & 63, hour = (v >> 12) & 31,
                 day = (v >> 17) & 31, count = v >> 22;
  unsigned month = count % 12, year = count / 12;
  if (month == 0) {
    month = 12;
    year = (year + 255) & 255;
  }
  // A month count of 0 names no month.
  if (count == 0 || second >= 60 || minute >= 60 || hour >= 24 || day == 0) return false;
  year += 2000;
  static constexpr unsigned kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && leap ? 29u : kDays[month]);
}

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace kelvo::fuzz
