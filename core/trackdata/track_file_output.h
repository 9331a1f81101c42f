// An output file that is either complete or absent: the text goes to a
// temporary file beside it (its part name, NAME.part), which takes the
// file's name only once every byte is written and flushed. A failure (a full
// disk, a failed write or rename) or an output dropped before Commit leaves
// the earlier file (if any) as it was, removes the temporary one and names
// the file and the system's cause in its message. A name that is a folder, a
// FIFO or a device is refused before anything is opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/part_file.h"
#include "trackdata/text_format.h"

namespace kelvo {

// How the GPX and KML writers are asked for a file.
struct TrackFileOptions {
  std::string name;            // the track's name: the log's base name
  bool splitSegments = false;  // a logged segment start begins a new segment
};

// What a GPX or KML writer did: ok, or error naming the file (nothing was
// left under its name then).
struct TrackFileResult {
  bool ok = false;
  std::string error;
  uint32_t points = 0;   // the records written as points
  uint32_t leftOut = 0;  // records off the globe, which no map can place
};

// The result of a writer whose records could not all be read: not ok, and
// "cannot write NAME: the log could not be read".
TrackFileResult UnreadLogResult(const std::string& name);

class TrackFileOutput {
 public:
  // Opens the temporary file for `name`; ok() tells whether that worked.
  // Nothing is opened for a name or temporary name that is not a regular
  // file.
  explicit TrackFileOutput(std::string name);
  ~TrackFileOutput();
  TrackFileOutput(const TrackFileOutput&) = delete;
  TrackFileOutput& operator=(const TrackFileOutput&) = delete;

  bool ok() const { return error_.empty(); }
  // "cannot write NAME: cause" once anything failed, and the cause alone.
  const std::string& error() const { return error_; }
  const std::string& cause() const { return cause_; }
  const std::string& name() const { return part_.name(); }
  // Where the text is until Commit.
  const std::string& temporary() const { return part_.part(); }

  // The text appender; call Room before each piece of at most kPieceBytes.
  TextOut& out() { return out_; }
  static constexpr size_t kPieceBytes = 4096;
  // Makes room for one more piece, writing out what the buffer holds.
  void Room() {
    if (out_.room() < kPieceBytes) Flush();
  }
  // Writes the bytes after what the text appender holds; false (with
  // error()) once anything failed.
  bool Write(const char* data, size_t n);

  // Writes the rest, closes and renames the temporary file to the name.
  // False (with error()) when any step failed; the temporary file is gone
  // either way.
  bool Commit();
  // Writes the rest and closes the temporary file, which stays (for another
  // program to read) until this object goes; it never takes the name.
  bool Close();

 private:
  void Flush();
  void Fail(const std::string& cause);

  PartFile part_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
  std::vector<char> buffer_;
  TextOut out_;
  std::string error_;
  std::string cause_;
};

}  // namespace kelvo
