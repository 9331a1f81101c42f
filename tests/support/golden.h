// Golden transcripts: a test renders what happened as text and compares it
// with a file kept beside the test. KELVO_UPDATE_GOLDEN=1 in the environment
// writes the files instead (review the diff before committing them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::test {

inline bool UpdatingGoldens() {
  const char* v = std::getenv("KELVO_UPDATE_GOLDEN");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// Control characters as \r, \n, \t or \xNN, so that a transcript line stays one line.
inline std::string Escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "<n bytes, fnv1a XXXXXXXX>": a long byte stream in one short line.
inline std::string Digest(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  char text[64];
  std::snprintf(text, sizeof text, "<%zu bytes, fnv1a %08X>", bytes.size(), h);
  return text;
}

// Every occurrence of `from` in `text` replaced by `to`.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Compares `actual` with dir/name, or writes it there when updating.
inline void ExpectGolden(const std::string& dir, const std::string& name, const std::string& actual) {
  const std::string path = dir + "/" + name;
  if (UpdatingGoldens()) {
    std::filesystem::create_directories(dir);
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path << " is missing; KELVO_UPDATE_GOLDEN=1 writes it. Actual:\n"
                         << actual;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "transcript " << path
                                    << " differs; KELVO_UPDATE_GOLDEN=1 rewrites it";
}

}  // namespace kelvo::test
