#!/usr/bin/env python3
"""Writes the binary seeds of tools/fuzz/corpus (small real examples of each reader's input).

Run from the repository root: tools/fuzz/make_seeds.py. Needs cjpeg (libjpeg-turbo-progs) for the JPEG
frames. The text seeds (INI files, scenario, job files, barcode lists) are written by hand.
"""
import os
import struct
import subprocess

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data)


def picture(w, h):
    """A smooth BGR picture as rows of (b, g, r) triples, top row first."""
    return [[((40 + 150 * x // w) & 255, (60 + 120 * y // h) & 255, (200 - 100 * (x + y) // (w + h)) & 255)
             for x in range(w)] for y in range(h)]


def jpeg(w, h, grey=False):
    rows = picture(w, h)
    if grey:
        ppm = b"P5\n%d %d\n255\n" % (w, h) + bytes(p[1] for row in rows for p in row)
    else:
        ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(c for row in rows for b, g, r in row for c in (r, g, b))
    args = ["cjpeg", "-quality", "60"] + (["-grayscale"] if grey else [])
    return subprocess.run(args, input=ppm, capture_output=True, check=True).stdout


def le32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


# --- branding (data.dat) ---------------------------------------------------------------------------
def scrambled(text_bytes):
    a = [7 * i + 3 for i in range(len(text_bytes))]
    b = [a[i] + c for i, c in enumerate(text_bytes)]
    return le32(len(text_bytes)) + le32(*a) + le32(*b)


def branding_picture(w, h):
    stride = (w * 3 + 3) // 4 * 4
    out = le32(h, w)
    for row in picture(w, h):
        line = bytes(c for p in row for c in p)
        out += line + b"\0" * (stride - len(line))
    return out


title = "Orvane 文档拍摄仪".encode("gbk")
notice = "请将文件放在拍摄区域内".encode("gbk")
full = (branding_picture(5, 3) + scrambled(b"https://example.com/orvane") + branding_picture(3, 2) +
        scrambled(b"VID_0AC8&PID_3610;VID_1B17&PID_0211;") + b"\x01\x00\0\0" + scrambled(b"unused") +
        scrambled(title) + scrambled(notice))
put("branding", "full.dat", full)
put("branding", "no_splash_ends_after_devices.dat",
    branding_picture(2, 2) + scrambled(b"mailto:help@example.com") + le32(0) + scrambled(b"VID_0AC8&PID_3610"))

# --- capture frames: mode, width (16-bit), height (16-bit), options, then the raw frame -------------
def frame_header(mode, w, h, options=0):
    return bytes([mode]) + struct.pack("<HH", w, h) + bytes([options])


put("capture_frames", "mjpg_16x8.bin", frame_header(0, 16, 8) + jpeg(16, 8))
put("capture_frames", "mjpg_grey_rotated.bin", frame_header(0, 8, 8, 1 | 4) + jpeg(8, 8, grey=True))
put("capture_frames", "mjpg_wrong_size_sub.bin", frame_header(0x80, 12, 8) + jpeg(16, 8))
yuy2 = bytes(v for y in range(4) for x in range(0, 8, 2) for v in (16 + 20 * y, 128, 30 + 20 * x, 140))
put("capture_frames", "yuy2_8x4.bin", frame_header(1, 8, 4) + yuy2)
put("capture_frames", "yuy2_short.bin", frame_header(1, 8, 4) + yuy2[:-3])
rgb = bytes(c for row in reversed(picture(6, 4)) for p in row for c in p)
put("capture_frames", "rgb24_6x4_cropped.bin", frame_header(2, 6, 4, 32 | 64 | 2) + rgb)

# --- card photo: our compressed photo format and a 24-bit BMP ----------------------------------------
def wlt(gw, gh, w=102, h=126):
    cells = b"".join(struct.pack("<H", ((x * 31 // gw) << 11) | ((y * 63 // gh) << 5) | 12)
                     for y in range(gh) for x in range(gw))
    data = b"SWLT" + bytes([1, gw, gh, 0]) + struct.pack("<HH", w, h) + cells
    return data + b"\0" * (1024 - len(data))


def bmp24(w, h, top_down=False):
    stride = (w * 3 + 3) // 4 * 4
    rows = picture(w, h)
    if not top_down:
        rows = list(reversed(rows))
    pixels = b"".join(bytes(c for p in row for c in p) + b"\0" * (stride - w * 3) for row in rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


put("wlt_photo", "grid_20x25.wlt", wlt(20, 25))
put("wlt_photo", "grid_3x2_small.wlt", wlt(3, 2, 17, 9))
put("wlt_photo", "photo_bottom_up.bmp", bmp24(5, 3))
put("wlt_photo", "photo_top_down.bmp", bmp24(3, 2, top_down=True))

# --- OCR template records --------------------------------------------------------------------------
def string_record(text):
    return le32(1, len(text), 1) + text


def double_record(rows, cols, values):
    return le32(rows, cols, 5) + b"".join(struct.pack("<d", v) for v in values)


def mqdf(header):
    out = string_record(header) + string_record(b"-N") + string_record(b"LN") + string_record(b"-F")
    out += string_record(b"GRA") + string_record(b"-S") + string_record(b"L2") + string_record(b"-TRS")
    out += double_record(2, 512, [0.0] * 1024)
    for label, mean in (("中".encode("gbk"), 0.5), ("文".encode("gbk"), -0.25)):
        out += string_record(b"+" + label) + double_record(2, 1, [mean, 0.0])
        out += double_record(1, 2, [1.0, 0.0]) + double_record(1, 1, [2.0])
        out += double_record(1, 1, [1.0]) + double_record(1, 1, [0.0])
    return out


def multi():
    out = string_record(b"NEW") + string_record(b"LN") + string_record(b"GRA") + string_record(b"City")
    for label, v in (("中".encode("gbk"), 0.1), ("国".encode("gbk"), 0.2)):
        out += string_record(label) + double_record(512, 1, [v] * 512)
    return out


put("ocr_template", "mqdf.tpl", mqdf(b"NEW:RLDA_PLUS_MQDF"))
put("ocr_template", "multi.tpl", multi())
put("ocr_template", "records.bin", string_record(b"abc") + le32(2, 2, 2) + le32(1, 2, 3, 4) +
    le32(1, 3, 3) + struct.pack("<3f", 0.5, 1.5, -2.0) + le32(1, 1, 4) + le32(7))
