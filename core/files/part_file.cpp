#include "files/part_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "files/file_kind.h"

namespace kelvo {

namespace fs = std::filesystem;

namespace {

constexpr const char kPartSuffix[] = ".part";
constexpr size_t kPartSuffixBytes = sizeof kPartSuffix - 1;
// What ends a folder in a path: '/' everywhere, '\\' too on Windows.
constexpr const char kPathSeparators[] = {'/', static_cast<char>(fs::path::preferred_separator), '\0'};
// "~" and eight hexadecimal digits before the suffix of a shortened name.
constexpr size_t kHashBytes = 9;

uint32_t Fnv1a(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// The byte count of `text` cut to at most `most` bytes without splitting a
// UTF-8 sequence.
size_t CutAtCharacter(const std::string& text, size_t most) {
  if (text.size() <= most) return text.size();
  size_t n = most;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string PartFileName(const std::string& name) {
  // The file name is what follows the last separator, counted in bytes as
  // given (a byte limit is also within Windows' limit of UTF-16 units).
  const size_t slash = name.find_last_of(kPathSeparators);
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const bool fits = file.size() + kPartSuffixBytes <= kFileNameLimit;
  if (fits || file.empty()) return name + kPartSuffix;
  char hash[16];
  std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(Fnv1a(file)));
  const size_t keep = CutAtCharacter(file, kFileNameLimit - kPartSuffixBytes - kHashBytes);
  return name.substr(0, name.size() - file.size()) + file.substr(0, keep) + hash + kPartSuffix;
}

std::string MovePartIntoPlace(const std::string& part, const std::string& name) {
  std::error_code ec;
  fs::rename(part, name, ec);
  // Where a rename does not replace a file (some Windows runtimes), the
  // earlier file goes first: the name then holds the new file or none.
  if (ec && fs::is_regular_file(name)) {
    std::error_code removed;
    if (fs::remove(name, removed)) {
      ec.clear();
      fs::rename(part, name, ec);
    }
  }
  return ec ? ec.message() : std::string();
}

PartFile::PartFile(std::string name) : name_(std::move(name)), part_(PartFileName(name_)) {}

PartFile::~PartFile() { Discard(); }

std::string PartFile::Refusal() const {
  for (const std::string* path : {&name_, &part_}) {
    if (const std::string kind = NonRegularKind(*path); !kind.empty()) return *path + " is " + kind;
  }
  return {};
}

std::string PartFile::Place() {
  const std::string cause = MovePartIntoPlace(part_, name_);
  if (cause.empty()) placed_ = true;
  return cause;
}

void PartFile::Discard() {
  if (!owned_ || placed_) return;
  std::error_code ec;
  fs::remove(part_, ec);
  owned_ = false;
}

}  // namespace kelvo
