// The eight line rates the port selector offers, by item index.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

inline constexpr std::array<uint32_t, 8> BaudRateTable = {4800,   9600,   19200,  38400,
                                                          57600,  115200, 230400, 460800};
inline constexpr uint8_t kDefaultBaudIndex = 7;  // 460800 bps

// The entry at index (0..7); an index out of range gives the default rate.
uint32_t BaudRateAt(uint8_t index);

// The first index whose rate equals value or value x 100; 0 when none does.
uint8_t BaudIndexOf(int32_t value);

}  // namespace kelvo
