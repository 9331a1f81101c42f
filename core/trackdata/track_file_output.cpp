#include "trackdata/track_file_output.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "files/file_kind.h"

namespace kelvo {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

std::string Cause(int error) { return FileErrorCause(error); }

}  // namespace

TrackFileResult UnreadLogResult(const std::string& name) {
  TrackFileResult result;
  result.error = "cannot write " + name + ": the log could not be read";
  return result;
}

TrackFileOutput::TrackFileOutput(std::string name)
    : part_(std::move(name)), buffer_(kBufferBytes), out_(buffer_.data(), buffer_.size()) {
  // Never written through a FIFO, a device or a folder of either name.
  if (const std::string refusal = part_.Refusal(); !refusal.empty()) {
    Fail(refusal);
    return;
  }
  errno = 0;
  file_.reset(std::fopen(temporary().c_str(), "wb"));
  // Only a temporary file of its own goes: never what else has that name.
  if (file_) part_.Own();
  if (!file_) Fail(Cause(errno ? errno : EIO));
}

// The part file goes with part_ unless it took the name.
TrackFileOutput::~TrackFileOutput() { file_.reset(); }

void TrackFileOutput::Fail(const std::string& cause) {
  if (!error_.empty()) return;
  cause_ = cause;
  error_ = "cannot write " + name() + ": " + cause;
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

bool TrackFileOutput::Close() {
  if (!out_.ok()) Fail("a piece of text did not fit the buffer");
  Flush();
  if (file_) {
    errno = 0;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed) Fail(Cause(errno ? errno : EIO));
  }
  if (!ok()) part_.Discard();
  return ok();
}

bool TrackFileOutput::Commit() {
  if (Close()) {
    if (const std::string cause = part_.Place(); !cause.empty()) Fail(cause);
  }
  if (!ok()) part_.Discard();
  return ok();
}

}  // namespace kelvo
