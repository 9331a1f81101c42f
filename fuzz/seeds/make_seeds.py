#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets (fuzz/seeds/<target>/): a few
well-formed cases that the fuzzer mutates from, so that it reaches the deep
paths (a whole connection, a download) within seconds. Run from anywhere."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# device_replies: an answer is a header byte (2: a frame with the expected
# reply code, 0x0A: the same repeated to the block length asked for, 3:
# silence, 4 added: another answer follows for the same request), a length
# byte and the bytes.
def answer(data=b"", fill=False, more=False):
    h = 0x0A if fill else 0x02
    if more:
        h |= 4
    return bytes([h, len(data)]) + bytes(data)


def logger_status(points, capacity, serial, user):
    return struct.pack("<III", points, capacity, serial) + user + b"\0"


connect = (answer() + answer() + answer(b"KELVO 2.14\0")
           + answer(logger_status(64, 2 * 1024 * 1024, 1234, b"bob")))
# Data Link connection, then a log download of 64 points in 1 KB blocks.
write("device_replies", "download", b"\x00\x00" + connect
      + answer(bytes(range(32)), fill=True) + answer(bytes(range(32, 64)), fill=True))
# Test-mode connection.
write("device_replies", "connect-test", b"\x01\x00" + connect)
# Track image download: sixteen 4 KB blocks.
write("device_replies", "track-image", b"\x02" + b"".join(answer(bytes([i] * 16), fill=True) for i in range(16)))
# Serial number 123456789 written and echoed.
write("device_replies", "serial", b"\x03" + struct.pack("<I", 123456789) + answer(struct.pack("<I", 123456789)))
# User name "bob" written and echoed.
write("device_replies", "username", b"\x04\x03\x41\x4e\x41" + answer(b"bob".ljust(16, b"\0")))
# Self-test of every item: ACK and the pass mask, then the battery.
write("device_replies", "selftest", b"\x05\xff\xff" + answer(more=True) + answer(struct.pack("<I", 0xFFFFFFFF))
      + answer(struct.pack("<H", 4012)))

# sbp_convert: one record (the worked example of the writers) and the same
# after a lead block.
record = struct.pack("<BBHIIiiiHHhBB", 5, 8, 250, (12 * 12 + 3) << 22 | 5 << 17 | 12 << 12 | 34 << 6 | 56,
                     0x1F, 225000000, 1202500000, 12345, 100, 9000, 0, 0x08, 72)
write("sbp_convert", "one-record", record)
write("sbp_convert", "lead-block", b"\0\0\xa0\xa2\0\0\xfd" + b"\0" * 57 + record * 3)

# trk_rmc: one track point, alone and repeated over the image.
point = struct.pack("<IiiHBB", (12 * 12 + 3) << 22 | 5 << 17 | 12 << 12 | 34 << 6 | 56,
                    225000000, 1202500000, 1100, 90, 100)
write("trk_rmc", "one-point", b"\x00" + point)
write("trk_rmc", "full", b"\x01" + point)
