#include "files/whole_file.h"

#include <fstream>

#include "files/file_kind.h"

namespace kelvo {

LoadedFile LoadWholeFile(const std::string& path) {
  LoadedFile result;
  // A folder cannot be read, and a FIFO or device would block or never end.
  if (!NonRegularKind(path).empty()) {
    result.code = kLoadCannotOpen;
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    result.code = kLoadCannotOpen;
    return result;
  }
  result.code = kLoadNothingRead;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(0, std::ios::beg);
  if (end <= 0 || !in) return result;
  const size_t size = end > static_cast<std::streamoff>(kMaxLoadBytes) ? kMaxLoadBytes : static_cast<size_t>(end);
  result.data.resize(size);
  in.read(reinterpret_cast<char*>(result.data.data()), static_cast<std::streamsize>(size));
  const std::streamsize got = in.gcount();
  if (in.bad() || got <= 0) {
    result.data.clear();
    return result;
  }
  result.data.resize(static_cast<size_t>(got));
  result.length = static_cast<uint32_t>(got);
  result.code = kLoadOk;
  return result;
}

}  // namespace kelvo
