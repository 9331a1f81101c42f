// A file that is either whole or not there: it is written under a part name
// beside its own and takes its name only once complete, so that a run that
// fails or is stopped leaves an earlier file of that name as it was.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo {

// The longest file name (one path component, in bytes) the usual file
// systems take.
inline constexpr size_t kFileNameLimit = 255;

// The name `name` is written under until it is whole: NAME.part beside it;
// where that would pass kFileNameLimit, a name in the same folder that fits
// (the first bytes of the name, '~', eight hexadecimal digits of a hash of
// the whole name, ".part"), so that the final rename stays within one
// folder. The same name always gives the same part name.
std::string PartFileName(const std::string& name);

// Puts the part file in the place of `name`, replacing an earlier file there.
// Empty when done, otherwise the system's cause.
std::string MovePartIntoPlace(const std::string& part, const std::string& name);

// The part file of one output, for a writer of our own or another program:
// removed when this goes, once it is this object's (Own) and unless placed.
class PartFile {
 public:
  explicit PartFile(std::string name);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const std::string& name() const { return name_; }
  const std::string& part() const { return part_; }
  // Why neither name may be written ("X.part is a folder"); empty when both
  // are regular files or not there yet.
  std::string Refusal() const;
  // From now on the part file is this object's: it goes with it unless
  // placed. (Never before: a part name that is someone else's stays.)
  void Own() { owned_ = true; }
  // Renames the part file to the name; empty or the cause.
  std::string Place();
  // Removes the part file now (if it is this object's).
  void Discard();

 private:
  std::string name_;
  std::string part_;
  bool owned_ = false;
  bool placed_ = false;
};

}  // namespace kelvo
