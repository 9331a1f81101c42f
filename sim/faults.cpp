/*
 * Parses fault descriptions given as text and decides, by counting events, which of them strike.
 * ParseFault turns one text into a Fault, once SplitUnitFault has taken off a leading unit number.
 * FaultPlan holds the parsed faults with two sets of counters: ForReply counts replies, overall
 * and per command key, while Check counts the events a caller asks about by kind. Both pass a
 * 1-based ordinal to Fault::Matches, and since asking moves the counters, each is to be called
 * once per event.
 */
#include "sim/faults.h"

#include <algorithm>
#include <sstream>

#include "sim/sim_options.h"

namespace kelvo::sim {

// Listed ordinals and an open range add up: for "2,5+" which is {2} and fromOn is 5, so 2, 5, 6
// and later match while 3 and 4 do not.
bool Fault::Matches(int ordinal) const {
  if (which.empty() && fromOn == 0) return true;
  if (fromOn != 0 && ordinal >= fromOn) return true;
  return std::find(which.begin(), which.end(), ordinal) != which.end();
}

const std::vector<FaultKind>& FaultKinds() {
  static const std::vector<FaultKind> kinds = {
      {"drop", "the reply is not sent"},
      {"silent", "the reply is not sent (as drop)"},
      {"badsum", "the reply's checksum is off by one bit"},
      {"badlen", "the reply's data is one byte short, its length field agreeing"},
      {"noise", "ARG bytes of noise (default 16) come before the reply"},
      {"delay", "the reply is ARG ms late; the device is busy meanwhile"},
      {"jitter", "ARG percent of the replies are 1 to ARG2 ms (default 1000) late"},
      {"flip", "one bit of ARG percent of the replies is flipped"},
      {"hangup", "the port hangs up instead of replying"},
      {"hangup-mid", "the port hangs up halfway through the reply"},
      {"lose", "the command never arrives (ARG: the chance in percent)"},
      {"echo-mismatch", "a serial number or user name write is answered with another value"},
      {"boot-silent", "the boot loader answers nothing"},
      {"boot-stray", "the boot loader sends a stray byte after its first 'C'"},
      {"boot-nak", "the boot loader refuses YMODEM data blocks with NAK"},
      {"c-after-eot", "the boot loader sends 'C' right after acknowledging the EOT"},
  };
  return kinds;
}

std::optional<Fault> ParseFault(const std::string& text) {
  Fault f;
  std::vector<std::string> parts;
  std::stringstream ss(text);
  // Empty fields between colons are kept, so "flip@04::5" gives "flip@04", "" and "5", and the
  // empty WHICH leaves every reply selected.
  for (std::string p; std::getline(ss, p, ':');) parts.push_back(p);
  if (parts.empty() || parts[0].empty()) return std::nullopt;
  std::string head = parts[0];
  if (auto at = head.find('@'); at != std::string::npos) {
    std::string code = head.substr(at + 1);
    head = head.substr(0, at);
    bool ok = false;
    if (auto dot = code.find('.'); dot != std::string::npos) {
      bool ok2 = false;
      const long long c = ParseNumber("0x" + code.substr(0, dot), &ok);
      const long long s = ParseNumber("0x" + code.substr(dot + 1), &ok2);
      if (!ok || !ok2) return std::nullopt;
      // The command and its sub-code share one int, the form Dispatch puts in currentKey: @05.0B
      // gives 5 * 256 + 11 = 1291.
      f.key = static_cast<int>((c << 8) | s);
    } else {
      f.key = static_cast<int>(ParseNumber("0x" + code, &ok));
      if (!ok) return std::nullopt;
    }
  }
  f.kind = head;
  if (std::none_of(FaultKinds().begin(), FaultKinds().end(),
                   [&](const FaultKind& k) { return f.kind == k.name; }))
    return std::nullopt;
  if (parts.size() > 1 && !parts[1].empty()) {
    std::stringstream ws(parts[1]);
    for (std::string w; std::getline(ws, w, ',');) {
      bool ok = false;
      if (!w.empty() && w.back() == '+') {
        f.fromOn = static_cast<int>(ParseNumber(w.substr(0, w.size() - 1), &ok));
      } else {
        f.which.push_back(static_cast<int>(ParseNumber(w, &ok)));
      }
      if (!ok) return std::nullopt;
    }
  }
  if (parts.size() > 2) {
    bool ok = false;
    f.arg = ParseNumber(parts[2], &ok);
    if (!ok) return std::nullopt;
  }
  if (parts.size() > 3) {
    bool ok = false;
    f.arg2 = ParseNumber(parts[3], &ok);
    if (!ok || parts.size() > 4) return std::nullopt;
  }
  return f;
}

std::optional<UnitFault> SplitUnitFault(const std::string& text) {
  // Kinds begin with a letter, so leading digits and a colon are a unit.
  const size_t colon = text.find(':');
  // The colon == 0 test is needed because all_of is true for an empty range. Text such as "drop:3"
  // goes back whole with unit 0.
  if (colon == std::string::npos || colon == 0 ||
      !std::all_of(text.begin(), text.begin() + static_cast<long>(colon),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return UnitFault{0, text};
  int unit = 0;
  for (size_t i = 0; i < colon; ++i) {
    unit = unit * 10 + (text[i] - '0');
    // Stopping inside the loop keeps a long run of digits from overflowing the int.
    if (unit > 1000) return std::nullopt;
  }
  if (unit < 1 || colon + 1 == text.size()) return std::nullopt;
  return UnitFault{unit, text.substr(colon + 1)};
}

int FaultPlan::Bump(int key) {
  for (auto& [k, n] : replyCounts_)
    if (k == key) return ++n;
  replyCounts_.emplace_back(key, 1);
  return 1;
}

// The returned pointers point into faults_, so they hold only until the next Add.
std::vector<const Fault*> FaultPlan::ForReply(int key) {
  const int anyOrdinal = Bump(-1);
  // A negative key would be the overall counter again, which has already moved.
  const int keyOrdinal = key >= 0 ? Bump(key) : 0;
  std::vector<const Fault*> hits;
  for (const Fault& f : faults_) {
    if (f.key == -1 ? f.Matches(anyOrdinal) : (f.key == key && f.Matches(keyOrdinal)))
      hits.push_back(&f);
  }
  return hits;
}

const Fault* FaultPlan::Check(const std::string& kind, int key) {
  const Fault* found = nullptr;
  for (const Fault& f : faults_)
    if (f.kind == kind && (f.key == -1 || f.key == key)) found = &f;
  if (found == nullptr) return nullptr;
  int ordinal = 0;
  // A fault lose@1D counts under "lose#29", and lose without a command under "lose#-1", where all
  // keys share one count.
  const std::string counter = kind + "#" + std::to_string(found->key);
  bool seen = false;
  for (auto& [k, n] : kindCounts_)
    if (k == counter) {
      ordinal = ++n;
      seen = true;
    }
  if (!seen) {
    kindCounts_.emplace_back(counter, 1);
    ordinal = 1;
  }
  return found->Matches(ordinal) ? found : nullptr;
}

bool FaultPlan::Any(const std::string& kind) const {
  for (const Fault& f : faults_)
    if (f.kind == kind) return true;
  return false;
}

}  // namespace kelvo::sim
