/*
 * Moves a simulated receiver forward one second per record, keeping position, heading, speed,
 * altitude and heart rate as running state and writing each step into its 32-byte slot. One
 * generator, seeded once, supplies the random numbers, so adding, removing or reordering calls to
 * next changes the bytes a seed gives. The state stays in doubles and is rounded only when stored,
 * so that rounding errors do not build up.
 */
#include "sim/track_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kelvo::sim {
namespace {

// Keeps the low 16 bits and puts the least significant byte first, whatever the host's byte order.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

uint32_t PackDateTime(int year, int month, int day, int hour, int minute, int second) {
  // May 2024 gives 24 * 12 + 5 = 293.
  const uint32_t months = static_cast<uint32_t>((year - 2000) * 12 + month);
  return months << 22 | static_cast<uint32_t>(day) << 17 | static_cast<uint32_t>(hour) << 12 |
         static_cast<uint32_t>(minute) << 6 | static_cast<uint32_t>(second);
}

std::vector<uint8_t> GenerateTrack(uint32_t points, uint32_t seed) {
  std::vector<uint8_t> out(static_cast<size_t>(points) * 32, 0);
  // The + 1 gives seed 0 a nonzero start; xorshift never leaves a state of zero.
  uint32_t rng = seed * 2654435761u + 1;
  auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  double lat = 47.3769 + (seed % 100) * 1e-3;  // around Zurich
  double lon = 8.5417;
  double alt = 408.0;
  double heading = 45.0;
  double speed = 4.0;  // m/s
  double heartRate = 100.0;  // bpm
  // 2024-05-29 10:00:00 UTC, one fix a second.
  long long t = 10 * 3600;
  int day = 29, month = 5, year = 2024;
  for (uint32_t i = 0; i < points; ++i) {
    uint8_t* r = out.data() + static_cast<size_t>(i) * 32;
    // The cast comes before the subtraction because unsigned arithmetic would wrap. The turn is -5
    // to +5 degrees in half-degree steps.
    heading += (static_cast<int>(next() % 21) - 10) * 0.5;
    if (heading < 0) heading += 360;
    if (heading >= 360) heading -= 360;
    speed += (static_cast<int>(next() % 11) - 5) * 0.05;
    if (speed < 0.5) speed = 0.5;
    if (speed > 12) speed = 12;
    const double rad = heading * std::numbers::pi / 180.0;
    lat += speed * std::cos(rad) / 111320.0;
    lon += speed * std::sin(rad) / (111320.0 * std::cos(lat * std::numbers::pi / 180.0));
    const double climb = (static_cast<int>(next() % 7) - 3) * 0.1;
    alt += climb;

    const long long secOfDay = t % 86400;
    if (i > 0 && secOfDay == 0) {
      if (++day > 31) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
    const int sats = 6 + static_cast<int>(next() % 7);
    r[0] = static_cast<uint8_t>(4 + next() % 6);  // HDOP 0.8 .. 1.8
    r[1] = static_cast<uint8_t>(sats);
    Put16(r + 2, 0);
    Put32(r + 4, PackDateTime(year, month, day, static_cast<int>(secOfDay / 3600),
                              static_cast<int>(secOfDay / 60 % 60), static_cast<int>(secOfDay % 60)));
    uint32_t svids = 0;
    // Steps of 5 modulo 32 do not repeat within 32 steps, so each satellite gets its own bit: seed
    // 1 with 6 satellites sets bits 1, 6, 11, 16, 21 and 26.
    for (int s = 0; s < sats; ++s) svids |= 1u << ((s * 5 + static_cast<int>(seed)) % 32);
    Put32(r + 8, svids);
    Put32(r + 12, static_cast<uint32_t>(static_cast<int32_t>(std::lround(lat * 1e7))));
    Put32(r + 16, static_cast<uint32_t>(static_cast<int32_t>(std::lround(lon * 1e7))));
    Put32(r + 20, static_cast<uint32_t>(static_cast<int32_t>(std::lround(alt * 100))));
    Put16(r + 24, static_cast<uint32_t>(std::lround(speed * 100)));
    Put16(r + 26, static_cast<uint32_t>(std::lround(heading * 100)) % 36000);
    // A climb of -0.3 becomes -30, stored in two's complement as 0xFFE2.
    Put16(r + 28, static_cast<uint32_t>(static_cast<int16_t>(std::lround(climb * 100))));
    r[30] = i == 0 ? 0x08 : 0x00;
    // The heart follows the effort, faster and uphill, with a lag and a little noise.
    const double effort = 95.0 + speed * 4.0 + climb * 30.0;
    // Closes a twentieth of the gap each second: at 100 bpm, 4 m/s and no climb the target is 111,
    // so the step is 0.55 plus noise of at most 0.8.
    heartRate += (effort - heartRate) * 0.05 + (static_cast<int>(next() % 5) - 2) * 0.4;
    heartRate = std::clamp(heartRate, 60.0, 190.0);
    r[31] = static_cast<uint8_t>(std::lround(heartRate));
    ++t;
  }
  return out;
}

}  // namespace kelvo::sim
