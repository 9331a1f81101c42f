#include "trackdata/track_file_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/file_kind.h"

namespace kelvo {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

std::string Cause(int error) { return std::generic_category().message(error); }

}  // namespace

TrackFileResult UnreadLogResult(const std::string& name) {
  TrackFileResult result;
  result.error = "cannot write " + name + ": the log could not be read";
  return result;
}

TrackFileOutput::TrackFileOutput(std::string name)
    : name_(std::move(name)),
      temporary_(name_ + ".part"),
      buffer_(kBufferBytes),
      out_(buffer_.data(), buffer_.size()) {
  // Never written through a FIFO, a device or a folder of either name.
  for (const std::string* path : {&name_, &temporary_}) {
    if (const std::string kind = NonRegularKind(*path); !kind.empty()) {
      Fail(*path + " is " + kind);
      return;
    }
  }
  errno = 0;
  file_.reset(std::fopen(temporary_.c_str(), "wb"));
  opened_ = file_ != nullptr;
  if (!file_) Fail(Cause(errno ? errno : EIO));
}

TrackFileOutput::~TrackFileOutput() {
  if (file_) {
    file_.reset();
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
  }
}

void TrackFileOutput::Fail(const std::string& cause) {
  if (error_.empty()) error_ = "cannot write " + name_ + ": " + cause;
}

void TrackFileOutput::Flush() {
  const size_t n = out_.size();
  out_.Rewind(0);
  if (!ok() || n == 0) return;
  errno = 0;
  if (std::fwrite(buffer_.data(), 1, n, file_.get()) != n) Fail(Cause(errno ? errno : EIO));
}

bool TrackFileOutput::Write(const char* data, size_t n) {
  Flush();
  if (!ok() || n == 0) return ok();
  errno = 0;
  if (std::fwrite(data, 1, n, file_.get()) != n) Fail(Cause(errno ? errno : EIO));
  return ok();
}

bool TrackFileOutput::Commit() {
  if (!out_.ok()) Fail("a piece of text did not fit the buffer");
  Flush();
  if (file_) {
    errno = 0;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed) Fail(Cause(errno ? errno : EIO));
  }
  std::error_code ec;
  if (ok()) {
    std::filesystem::rename(temporary_, name_, ec);
    // Where a rename does not replace a file (some Windows runtimes), the
    // earlier file goes first: the name then holds the new file or none.
    if (ec && std::filesystem::is_regular_file(name_)) {
      std::error_code removed;
      if (std::filesystem::remove(name_, removed)) {
        ec.clear();
        std::filesystem::rename(temporary_, name_, ec);
      }
    }
    if (ec) Fail(ec.message());
  }
  // Only a temporary file of its own goes: never what else has that name.
  if (!ok() && opened_) std::filesystem::remove(temporary_, ec);
  return ok();
}

}  // namespace kelvo
