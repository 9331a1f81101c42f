// File helpers of the tests, on every platform. Both read in binary mode so
// that line ends reach the test as they are in the file.
#include <fstream>
#include <sstream>

#include "sim_harness.h"

namespace kelvo::test {

std::string ImageBytes(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string FixtureSbp() { return ReadFileBytes(std::string(KELVO_TEST_DATA) + "/fixture.sbp"); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace kelvo::test
