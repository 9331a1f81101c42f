#!/usr/bin/env python3
"""Writes the small SBP fixture and the NMEA and PLT texts expected from it.

The expected texts are formed here with Python's own printf-style formatting,
independently of the C++ writers, so the golden files check those writers.
Run from tests/data: python3 make_sbp_fixture.py
"""
import math
import struct
from fractions import Fraction

KNOT_FACTOR = 1.0 / 1851.9648
MONTHS = ["", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
PLT_HEADER = ("OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in feet,UTC \r\n"
              "Track \r\n0,2,255,GPS Track 0 ,0,0,2,8421376\r\n0\r\n")


def pack(yo, month, day, hour, minute, second):
    return ((yo * 12 + month) << 22) | (day << 17) | (hour << 12) | (minute << 6) | second


def unpack(p):
    sec, mi, hr, day = p & 63, (p >> 6) & 63, (p >> 12) & 31, (p >> 17) & 31
    m = p >> 22
    yo, mo = (m // 12) & 0xFF, m % 12
    if mo == 0:
        mo, yo = 12, (yo - 1) & 0xFF
    code = 1 if (sec >= 60 or mi >= 60 or hr >= 24) else 0
    if day == 0 or day > 31 or m == 0:  # a month field of 0 names no month
        code = 2
    return yo, mo, day, hr, mi, sec, code


def record(hdop=5, svid=8, msec=0, utc=0, svid_list=0, lat=0, lon=0, alt=0, sog=0, cog=0,
           climb=0, flags=0, bpm=0):
    return struct.pack("<BBHIIiiiHHhBB", hdop, svid, msec, utc, svid_list, lat, lon, alt, sog, cog,
                       climb, flags, bpm)


def degrees(raw):
    return float(Fraction(raw, 10 ** 7))


def split(deg, lat):
    whole = int(deg)
    minutes = "%07.4f" % (abs(deg - whole) * 60.0)
    if minutes == "60.0000":  # rounds up to the next whole degree
        whole, minutes = abs(whole) + 1, "00.0000"
    hemi = ("N" if deg >= 0 else "S") if lat else ("E" if deg >= 0 else "W")
    return abs(whole), minutes, hemi


def checksum(s):
    x = 0
    for c in s[1:]:
        x ^= ord(c)
    return s + "*%02X\r\n" % x


def alt_text(cm):
    m = abs(cm)
    return ("-" if cm < 0 else "") + "%d.%02d" % (m // 100, m % 100)


def nmea(r):
    hdop, svid, msec, utc, _, lat, lon, alt, sog, cog, _, _, _ = struct.unpack("<BBHIIiiiHHhBB", r)
    yo, mo, day, hr, mi, sec, _ = unpack(utc)
    ms = msec % 1000
    la = split(degrees(lat), True)
    lo = split(degrees(lon), False)
    pos = "%02d%s,%s,%03d%s,%s" % (la[0], la[1], la[2], lo[0], lo[1], lo[2])
    t = "%02d%02d%02d.%03d" % (hr, mi, sec, ms)
    gga = "$GPGGA,%s,%s,1,%02d,%d.%d,%s,M,,,," % (t, pos, svid, hdop // 5, (hdop % 5) * 2, alt_text(alt))
    # A month field of 0 (year offset 255) is written as month 00.
    rmc = "$GPRMC,%s,A,%s,%.2f,%d.%02d,%02d%02d%02d,," % (
        t, pos, float(sog * 36) * KNOT_FACTOR, cog // 100, cog % 100, day, 0 if yo == 255 else mo, yo % 100)
    return checksum(gga) + checksum(rmc)


def days_in_month(y, m):
    if m == 2:
        return 29 if (y % 4 == 0 and y % 100 != 0) or y % 400 == 0 else 28
    return [0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m]


def plt(r):
    import datetime
    _, _, _, utc, _, lat, lon, alt, _, _, _, flags, _ = struct.unpack("<BBHIIiiiHHhBB", r)
    yo, mo, day, hr, mi, sec, code = unpack(utc)
    year = 2000 + yo
    if code != 0 or day > days_in_month(year, mo):
        return ""
    days = (datetime.date(year, mo, day) - datetime.date(1899, 12, 30)).days
    serial = days + (hr * 3600000 + mi * 60000 + sec * 1000) / 86400000.0
    feet = int(math.copysign(math.floor(abs(alt * 0.03280839) + 0.5), alt))  # half away from zero
    return "%10.6f,%10.6f,%2d,%8d, %15.7f, %02d-%s-%02d, %02d:%02d:%02d\r\n" % (
        degrees(lat), degrees(lon), 1 if flags & 8 else 0, feet, serial, day, MONTHS[mo], year, hr, mi, sec)


records = [
    # The worked example.
    record(hdop=5, svid=8, msec=250, utc=pack(12, 3, 5, 12, 34, 56), lat=225000000, lon=1202500000,
           alt=12345, sog=100, cog=9000, flags=0x08, svid_list=0x1F, bpm=72),
    # Southern and western, msec 1250, negative altitude.
    record(hdop=7, svid=9, msec=1250, utc=pack(12, 3, 5, 12, 34, 57), lat=-335000000, lon=-702500000,
           alt=-150, sog=257, cog=5, climb=-12),
    # Latitude -0.5 on longitude 0, msec 0, every flag bit but bit 3, fastest speed.
    record(hdop=0, svid=12, msec=0, utc=pack(12, 3, 5, 12, 35, 0), lat=-5000000, lon=0, alt=-5,
           sog=65535, cog=35999, flags=0xF7),
    # Second 61: written to NMEA, left out of PLT.
    record(msec=999, utc=pack(12, 3, 5, 12, 35, 61), lat=10000000, lon=10000000, alt=100),
    # Day 0: likewise.
    record(utc=pack(12, 3, 0, 12, 36, 0), lat=10000000, lon=10000000, alt=100),
    # 29 February of a common year: left out of PLT alone.
    record(utc=pack(13, 2, 29, 8, 0, 0), lat=20000000, lon=-20000000, alt=2000),
    # Zero position; minutes that round up to 60.0000 and carry into the degrees; 121.0000001 E.
    record(utc=pack(13, 3, 1, 0, 0, 0), lat=0, lon=0, alt=0, flags=0x08),
    record(utc=pack(13, 3, 1, 0, 0, 1), lat=9999999, lon=1210000001, alt=5),
]

lead = bytearray(64)
lead[2], lead[3], lead[6] = 0xA0, 0xA2, 0xFD

if __name__ == "__main__":
    with open("fixture.sbp", "wb") as f:
        f.write(bytes(lead) + b"".join(records))
    with open("fixture.NMEA", "wb") as f:
        f.write("".join(nmea(r) for r in records).encode("ascii"))
    with open("fixture.plt", "wb") as f:
        f.write((PLT_HEADER + "".join(plt(r) for r in records)).encode("ascii"))
