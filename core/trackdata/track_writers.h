// The NMEA and OziExplorer PLT writers. Each formats one batch of records
// into the caller's buffer and returns the number of bytes it put there; the
// caller writes them to its file. No state is kept between batches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trackdata/sbp_record.h"

namespace kelvo {

// Largest batch the conversion hands a writer, and the buffer that always
// holds its text (180 bytes per record).
inline constexpr uint32_t kWriterBatchRecords = 4096;
inline constexpr size_t kWriterBufferBytes = 737536;
inline constexpr size_t kMaxNmeaBytesPerRecord = 152;
inline constexpr size_t kMaxPltLineBytes = 80;

inline constexpr std::string_view kPltHeader =
    "OziExplorer Track Point File Version 2.1\r\n"
    "WGS 84\r\n"
    "Altitude is in feet,UTC \r\n"
    "Track \r\n"
    "0,2,255,GPS Track 0 ,0,0,2,8421376\r\n"
    "0\r\n";

// Appends "*%02X\r\n" (the XOR of every character after the leading '$') to
// the sentence that ends at sentence + length. Returns the new length, or 0
// when the capacity (counted from sentence) does not hold the five bytes.
size_t AppendNmeaChecksum(char* sentence, size_t length, size_t capacity);
// The same on a string.
void AppendNmeaChecksum(std::string& sentence);

// One GGA and one RMC sentence per record, in that order, each with its
// checksum and CR LF. A batch whose first record has 0xA0 0xA2 at bytes 2-3
// and 0xFD at byte 6 begins with a lead block: its first two records are
// skipped. Returns the bytes written; records whose text does not fit in
// capacity are left out.
size_t WriteNmeaBatch(SbpRecordView records, char* buffer, size_t capacity);
// The same sentences for the records on the globe only (the NMEA file
// GPSBabel reads: its GPX and KML files cannot hold the others).
size_t WriteNmeaBatchOnGlobe(SbpRecordView records, char* buffer, size_t capacity);

// OziExplorer track points, the header first when withHeader. Records whose
// time or date is out of range, or whose day does not exist in its month,
// are left out; skipped (if given) receives their number. Returns the length
// of the text.
size_t WritePltBatch(SbpRecordView records, char* buffer, size_t capacity, bool withHeader,
                     uint32_t* skipped = nullptr);

// Whether the PLT file has a line for the record: its time and date are in
// range and its day exists in its month.
bool PltKeeps(const SbpRecord& record);

// Days since 1899-12-30 with the time of day as the fraction.
double DateSerial(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                  unsigned second);
// False for a day beyond the length of its month (30 February, 31 April...).
bool CalendarDateExists(unsigned year, unsigned month, unsigned day);

}  // namespace kelvo
