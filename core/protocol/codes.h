// Every command, configuration sub-code and reply code of the device protocol.
#pragma once

#include <cstdint>

namespace kelvo {

// Commands: payload byte 0 to the device.
inline constexpr uint8_t CMD_SYNC = 0x01;
inline constexpr uint8_t CMD_READ_BLOCK = 0x04;
// The sub-code follows as payload byte 1, so its values may repeat those of commands: 0x0B is both
// CMD_CLEAR_LOG and SUB_CLEAR_LOG.
inline constexpr uint8_t CMD_CONFIG = 0x05;
inline constexpr uint8_t CMD_CLEAR_LOG = 0x0B;
inline constexpr uint8_t CMD_LINK_END = 0x0E;
inline constexpr uint8_t CMD_BIT_START = 0x13;
inline constexpr uint8_t CMD_REBOOT = 0x14;
inline constexpr uint8_t CMD_GPS2VCOM_ON = 0x15;
inline constexpr uint8_t CMD_GPS2VCOM_OFF = 0x16;
inline constexpr uint8_t CMD_GPS_POWER_ON = 0x17;
inline constexpr uint8_t CMD_GPS_POWER_OFF = 0x18;
inline constexpr uint8_t CMD_GPS_COLD_START = 0x19;
inline constexpr uint8_t CMD_DEBUG_FLAG_ON = 0x1B;
inline constexpr uint8_t CMD_TRK_WRITE = 0x1D;
inline constexpr uint8_t CMD_TRK_ERASE = 0x1E;
inline constexpr uint8_t CMD_LINK_MODE = 0x1F;
inline constexpr uint8_t CMD_BIT_VALUES = 0x34;

// CMD_CONFIG sub-codes.
inline constexpr uint8_t SUB_WRITE_SERIAL = 0x02;
inline constexpr uint8_t SUB_WRITE_USERNAME = 0x03;
inline constexpr uint8_t SUB_QUICK_CLEAR = 0x04;
inline constexpr uint8_t SUB_LOGGER_STATUS = 0x05;
// PacketLink::SettleLine sends this query until RSP_FW_VERSION comes back, to tell that the line
// works.
inline constexpr uint8_t SUB_FW_VERSION = 0x06;
inline constexpr uint8_t SUB_CLEAR_LOG = 0x0B;

// Replies: payload byte 0 from the device.
inline constexpr uint8_t RSP_ACK = 0x02;
// From here on a reply is the code it answers with the top bit set: SUB_WRITE_SERIAL 0x02 gives
// 0x82, CMD_BIT_VALUES 0x34 gives 0xB4. No reply may be 0, which AwaitPacket takes as "any
// packet".
inline constexpr uint8_t RSP_SERIAL_WRITTEN = 0x82;
inline constexpr uint8_t RSP_USERNAME_WRITTEN = 0x83;
inline constexpr uint8_t RSP_BLOCK_DATA = 0x84;
inline constexpr uint8_t RSP_LOGGER_STATUS = 0x85;
inline constexpr uint8_t RSP_FW_VERSION = 0x86;
inline constexpr uint8_t RSP_CLEAR_DONE = 0x8B;
inline constexpr uint8_t RSP_BIT_RESULT = 0x93;
inline constexpr uint8_t RSP_BIT_VALUES = 0xB4;

// Frame bytes.
inline constexpr uint8_t kFrameStart0 = 0xA0;
inline constexpr uint8_t kFrameStart1 = 0xA2;
inline constexpr uint8_t kFrameEnd0 = 0xB0;
inline constexpr uint8_t kFrameEnd1 = 0xB3;
// Counts the code byte too. With the 8 bytes a frame adds, the longest is 32772 bytes, which still
// fits the uint16_t length that PacketLink hands to WriteBytes.
inline constexpr uint16_t kMaxPayload = 32764;

}  // namespace kelvo
