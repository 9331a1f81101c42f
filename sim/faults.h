// Faults the simulator injects on request: --fault KIND[@CMD][:WHICH[:ARG[:ARG2]]]
//   KIND   one of FaultKinds(): drop, badsum, ... for the replies, and kinds a
//          module reads itself (echo-mismatch, boot-nak, ...)
//   @CMD   only replies to this command code (hex, e.g. @04; @05.0B for a
//          configuration sub-code); without it every reply counts
//   WHICH  which of those replies, 1-based: "3", "2,3", "4+" (4th and later);
//          without it every one
//   ARG    a number for the kind: delay in ms, noise byte count, the chance in
//          percent of flip, jitter and lose (0: always)
//   ARG2   a second number: the longest jitter in ms
// A delayed reply keeps the device busy: it takes up the commands that came
// in meanwhile only after that reply, as a device handling one command at a
// time does. flip, jitter and lose draw from a generator seeded by --fault-seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::sim {

struct Fault {
  std::string kind;
  int key = -1;               // command (or 0x05 << 8 | sub-code); -1 any
  std::vector<int> which;     // reply ordinals; empty: all
  int fromOn = 0;             // with "N+": N, else 0
  long long arg = 0;
  long long arg2 = 0;
  bool Matches(int ordinal) const;
};

// Every kind a --fault may name, with what it does; --help lists them and
// ParseFault takes no other.
struct FaultKind {
  const char* name;
  const char* effect;
};
const std::vector<FaultKind>& FaultKinds();

// Parses one --fault value; nullopt when malformed or of an unknown kind.
std::optional<Fault> ParseFault(const std::string& text);

// A --fault value of kelvo-sim with several units may begin with the unit
// it applies to: "2:drop@04:3" is drop@04:3 on unit 2 alone (units count
// from 1); without the prefix it applies to every unit.
struct UnitFault {
  int unit = 0;  // 0: every unit
  std::string fault;
};
// Splits off the unit; nullopt for a unit of 0 or a prefix with nothing after it.
std::optional<UnitFault> SplitUnitFault(const std::string& text);

class FaultPlan {
 public:
  void Add(Fault f) { faults_.push_back(std::move(f)); }
  // Counts one more reply for key and returns the faults that hit it.
  std::vector<const Fault*> ForReply(int key);
  // True when a fault of this kind applies to the next event of key
  // (counted separately per kind, for faults a module checks itself).
  const Fault* Check(const std::string& kind, int key);
  bool Any(const std::string& kind) const;

 private:
  std::vector<Fault> faults_;
  std::vector<std::pair<int, int>> replyCounts_;  // key -> count
  std::vector<std::pair<std::string, int>> kindCounts_;
  int Bump(int key);
};

}  // namespace kelvo::sim
