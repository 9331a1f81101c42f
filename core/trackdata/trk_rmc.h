// The 64 KB track-memory image as NMEA text: one file per 16 KB quarter,
// a GGA and an RMC sentence per track point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feedback/operation_result.h"

namespace kelvo {

inline constexpr size_t kTrkImageBytes = 65536;
inline constexpr size_t kTrkQuarterBytes = 16384;
inline constexpr size_t kTrkPointRecordBytes = 16;
inline constexpr uint32_t kTrkQuarterRecordLimit = 1000;
// The text of one quarter: 1000 records of at most 137 bytes.
inline constexpr size_t kTrkQuarterTextBytes = kTrkQuarterRecordLimit * 137;

inline constexpr const char* kTrkImageName = "Drimo_TRK_64KB.bin";

// The records of one quarter from quarter on, up to the end mark (first four
// bytes all 0x00 or all 0xFF) or limit records, as GGA and RMC sentences.
// Returns the bytes of text formed in buffer.
size_t WriteTrkQuarterNmea(const uint8_t* quarter, uint32_t limit, char* buffer, size_t capacity);

// The image file in folder whatever the case of its name ("Drimo_TRK_64KB.bin"
// as the download writes it is preferred when several spellings exist).
std::optional<std::string> FindTrkImage(const std::string& folder = ".");

// Writes TRK_0_RMC.TXT to TRK_3_RMC.TXT in the current directory from the
// image at imagePath. Done with the box "TRK To RMC conversion complete!";
// a quarter file that cannot be created or written is skipped, the others
// are written, and the result (Failed) has the box that names the files that
// failed. With `written`, the names of the files written are added to it.
OperationResult ExportTrkImageToRmc(const std::string& imagePath, std::vector<std::string>* written = nullptr);

// The same for the image "Drimo_TRK_64KB.bin" of the current directory.
OperationResult ExportCurrentTrkImageToRmc(std::vector<std::string>* written = nullptr);

}  // namespace kelvo
