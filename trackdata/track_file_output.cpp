#include "trackdata/track_file_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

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
  errno = 0;
  file_.reset(std::fopen(temporary_.c_str(), "wb"));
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
  if (!ok()) std::filesystem::remove(temporary_, ec);
  return ok();
}

}  // namespace kelvo
