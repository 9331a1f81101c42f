// How a track memory erase ended, quarter by quarter, in words: an erase
// answered Yes, No, No, Yes leaves two quarters erased and two as they were,
// and the report says so rather than naming only the first one left.
#include <string>
#include <vector>

#include "transfer/track_image.h"

namespace kelvo {
namespace {

constexpr int kSectorsPerQuarter = static_cast<int>(kTrackQuarterBytes / kTrackSectorBytes);

// Quarters that ended the same way, in the order they were asked.
struct QuarterGroup {
  std::string singular;  // "erased", "left as it was (not confirmed)"
  std::string plural;    // "erased", "left as they were (not confirmed)"
  std::vector<int> quarters;
};

const char* UntouchedReason(Outcome outcome) {
  switch (outcome) {
    case Outcome::Cancelled: return "not confirmed";
    case Outcome::NoPort: return "no port open";
    case Outcome::PortLost: return "the port was lost";
    default: return "not erased";
  }
}

const char* StoppedReason(Outcome outcome) {
  switch (outcome) {
    case Outcome::Cancelled: return "cancelled";
    case Outcome::NoPort:
    case Outcome::PortLost: return "the port was lost";
    default: return "the device did not answer";
  }
}

std::string QuarterList(const std::vector<int>& quarters) {
  std::string list;
  for (size_t i = 0; i < quarters.size(); ++i) {
    if (i > 0) list += i + 1 == quarters.size() ? " and " : ", ";
    list += std::to_string(quarters[i]);
  }
  return list;
}

}  // namespace

std::string EraseReportText(const EraseResult& result) {
  std::vector<QuarterGroup> groups;
  auto add = [&groups](int q, const std::string& singular, const std::string& plural) {
    for (QuarterGroup& g : groups) {
      if (g.singular == singular) {
        g.quarters.push_back(q);
        return;
      }
    }
    groups.push_back({singular, plural, {q}});
  };
  for (int q = 0; q < 4; ++q) {
    const std::optional<Outcome>& outcome = result.quarters[static_cast<size_t>(q)];
    if (!outcome) continue;
    const int sectors = result.sectorsErased[static_cast<size_t>(q)];
    if (*outcome == Outcome::Done) {
      add(q, "erased", "erased");
    } else if (sectors < 0) {
      const std::string why = std::string(" (") + UntouchedReason(*outcome) + ")";
      add(q, "left as it was" + why, "left as they were" + why);
    } else if (sectors == 0) {
      // A request went out but was not acknowledged: the first sector may
      // or may not be erased.
      const std::string why = std::string(" (") + StoppedReason(*outcome) + ")";
      add(q, "not confirmed erased" + why, "not confirmed erased" + why);
    } else {
      // The sectors before the unacknowledged one are erased, that one may be.
      const std::string tail = " (" + std::to_string(sectors) + " of " + std::to_string(kSectorsPerQuarter) +
                               " sectors confirmed; " + StoppedReason(*outcome) + ")";
      add(q, "erased only in part" + tail, "erased only in part" + tail);
    }
  }
  std::string text;
  for (const QuarterGroup& g : groups) {
    if (!text.empty()) text += "; ";
    text += g.quarters.size() == 1 ? "quarter " + QuarterList(g.quarters) + " " + g.singular
                                   : "quarters " + QuarterList(g.quarters) + " " + g.plural;
  }
  return text;
}

}  // namespace kelvo
