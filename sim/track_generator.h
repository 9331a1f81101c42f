// Generates a plausible logged track: 32-byte records, one a second, along a
// wandering path with altitude, speed, course and satellites that change
// smoothly. The same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvo::sim {

std::vector<uint8_t> GenerateTrack(uint32_t points, uint32_t seed);

// (year-2000)*12+month in bits 22-31, day 17-21, hour 12-16, minute 6-11, second 0-5.
uint32_t PackDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace kelvo::sim
