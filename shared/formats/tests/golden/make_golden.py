#!/usr/bin/env python3
"""Writes the golden files of the recording-format tests straight from the byte layouts, with no
code of the library, so that the tests compare the C++ writers against an independent encoder.
Run from this folder: python3 make_golden.py"""
import struct


def recording_1000():
    # The RecHeader of a 1000-byte recording of 16-bit samples; bytes 19-23 carry board bytes that
    # the recording header does not take over.
    header = b"ZORMon4.53"                          # "ZORMon" + "4.5.0.3", first 9 + last
    header += struct.pack("<BBHB", 0x21, 0x03, 0x0102, 0)
    header += struct.pack("<I", 1000)               # num_of_scan
    header += struct.pack("<H", 1)                  # data_width
    header += struct.pack("<HHd", 0, 0, 0.0)        # channel_order, ad_range, scan_rate
    header += struct.pack("<H", 1)                  # num_of_channel_range
    header += b"25/01/14" + b"09:30:05" + b"  7"    # 2025-01-14 09:30:05.007
    header += struct.pack("<BBI", 0, 0, 0)          # board_kind, reserve, offset
    assert len(header) == 60
    samples = bytes((i * 7 + 3) & 0xFF for i in range(1000))
    return header + samples + bytes(24)             # allocSize 1024


def frm_header(width, height, bits, field, number, data_bytes, picture_type, ms):
    return struct.pack("<IIHHIIIII8s", width, height, bits, field, 0, number, data_bytes, picture_type,
                       ms, bytes(8))


def frame_recording():
    # Three RAW-12 frames of 4 x 2 pixels from a two-bank recording: bank 0, bank 1, bank 0 (last),
    # converted at 3, 10 and 20 ms.
    out = b""
    for number, first, ms in ((0, 0x10, 3), (1, 0x20, 10), (2, 0x30, 20)):
        out += frm_header(4, 2, 12, 0, number, 16, 7, ms) + bytes(first + i for i in range(16))
    return out


def raw_frame():
    # A UYVY frame from a 16-bit input bus is saved as type 10 with 8 bits.
    return frm_header(4, 2, 8, 0, 0, 16, 10, 0) + bytes(0x40 + i for i in range(16))


def bitmap_3x2():
    top_down = [bytes(range(1, 10)), bytes(range(10, 19))]
    row_bytes = 12
    image = b"".join(row + bytes(row_bytes - len(row)) for row in reversed(top_down))
    file_header = b"BM" + struct.pack("<IHHI", 54 + len(image), 0, 0, 54)
    info_header = struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 24, 0, len(image), 0, 0, 0, 0)
    return file_header + info_header + image


def run_list():
    return b"run0001.frm\r\nrun0002.frm\r\n"


for name, data in (("recording_1000.dat", recording_1000()), ("frame_recording.frm", frame_recording()),
                   ("raw_frame.frm", raw_frame()), ("bitmap_3x2.bmp", bitmap_3x2()),
                   ("run.frmt", run_list())):
    with open(name, "wb") as f:
        f.write(data)
