#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets.

tools/fuzz/make_seeds.py            the small binary seeds checked in under tools/fuzz/corpus (the text
                                    seeds there, and the crash inputs, are written by hand)
tools/fuzz/make_seeds.py --real DIR real-size inputs of every target into DIR/<target>/ (camera frames of
                                    320x240 and 160x120, a template of the real form, whole scenario
                                    files, images of each format a user opens, ...); the build runs it, so
                                    they are not checked in

Needs cjpeg (libjpeg-turbo-progs) for JPEG data and tiffcp (libtiff-tools) for compressed TIFF pages.
The output depends only on this script and those tools.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(HERE, "corpus")


def put(target, name, data):
    os.makedirs(os.path.join(OUT, target), exist_ok=True)
    with open(os.path.join(OUT, target, name), "wb") as f:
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


def frame_header(mode, w, h, options=0):
    return bytes([mode]) + struct.pack("<HH", w, h) + bytes([options])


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



def small_seeds():
    # --- branding (data.dat) ---------------------------------------------------------------------------
    title = "Orvane 文档拍摄仪".encode("gbk")
    notice = "请将文件放在拍摄区域内".encode("gbk")
    full = (branding_picture(5, 3) + scrambled(b"https://example.com/orvane") + branding_picture(3, 2) +
            scrambled(b"VID_0AC8&PID_3610;VID_1B17&PID_0211;") + b"\x01\x00\0\0" + scrambled(b"unused") +
            scrambled(title) + scrambled(notice))
    put("branding", "full.dat", full)
    put("branding", "no_splash_ends_after_devices.dat",
        branding_picture(2, 2) + scrambled(b"mailto:help@example.com") + le32(0) + scrambled(b"VID_0AC8&PID_3610"))

    # --- capture frames: mode, width (16-bit), height (16-bit), options, then the raw frame -------------
    put("capture_frames", "mjpg_16x8.bin", frame_header(0, 16, 8) + jpeg(16, 8))
    put("capture_frames", "mjpg_grey_rotated.bin", frame_header(0, 8, 8, 1 | 4) + jpeg(8, 8, grey=True))
    put("capture_frames", "mjpg_wrong_size_sub.bin", frame_header(0x80, 12, 8) + jpeg(16, 8))
    yuy2 = bytes(v for y in range(4) for x in range(0, 8, 2) for v in (16 + 20 * y, 128, 30 + 20 * x, 140))
    put("capture_frames", "yuy2_8x4.bin", frame_header(1, 8, 4) + yuy2)
    put("capture_frames", "yuy2_short.bin", frame_header(1, 8, 4) + yuy2[:-3])
    rgb = bytes(c for row in reversed(picture(6, 4)) for p in row for c in p)
    put("capture_frames", "rgb24_6x4_cropped.bin", frame_header(2, 6, 4, 32 | 64 | 2) + rgb)

    # --- card photo: our compressed photo format and a 24-bit BMP ----------------------------------------
    put("wlt_photo", "grid_20x25.wlt", wlt(20, 25))
    put("wlt_photo", "grid_3x2_small.wlt", wlt(3, 2, 17, 9))
    put("wlt_photo", "photo_bottom_up.bmp", bmp24(5, 3))
    put("wlt_photo", "photo_top_down.bmp", bmp24(3, 2, top_down=True))

    # --- OCR template records --------------------------------------------------------------------------
    put("ocr_template", "mqdf.tpl", mqdf(b"NEW:RLDA_PLUS_MQDF"))
    put("ocr_template", "multi.tpl", multi())
    put("ocr_template", "records.bin", string_record(b"abc") + le32(2, 2, 2) + le32(1, 2, 3, 4) +
        le32(1, 3, 3) + struct.pack("<3f", 0.5, 1.5, -2.0) + le32(1, 1, 4) + le32(7))

    # --- message bus: the first byte sets the read size, then the stream ---------------------------------
    put("bus_frame", "send_and_reply.bin", bytes([5]) + bus_request(1, 0x4A, 7, -1, b"Orvane") + bus_reply(0, 42))
    put("bus_frame", "too_long.bin", bytes([0]) + struct.pack("<I", 0x10001) + b"WMSG")
    put("bus_frame", "half_frame.bin", bytes([2]) + bus_request(3, 0, 0, 0, "读卡".encode("utf-8"))[:-2])

    # --- wanted-persons list: the ID number searched for, then the list -----------------------------------
    put("wanted_list", "match_last_comma.txt",
        b"  11010119800101001x \n" + gbk("A0001,张三,,男,19800101,19800101, 11010119800101001X ,110101,北京,,,\r\n"))
    put("wanted_list", "no_match.txt", b"110101198001010010\n#\r\n\r\nA,B,C,D,E,F,110101198001010011,H\n")

    # --- card text: the record's text bytes (a short input leaves the rest zero) ------------------------
    put("card_text", "name_cut_in_gbk.bin", gbk("张三") + b"\xd5")
    put("card_text", "fields.bin", card_record(PEOPLE[1], b""))

    # --- record values for the writers --------------------------------------------------------------------
    values = (bytes([0]) + bytes([1]) + struct.pack("<q", -5) + bytes([2]) + struct.pack("<d", 1.5) +
              bytes([3, 9, 0]) + b"a\x01b<&\"\t\xff" + bytes([4, 3, 0]) + b"\0\x80\xff" + bytes([3, 6, 0]) + b"\xef\xbf\xbe\n\r\n")
    put("xml_writer", "every_type.bin", values)
    put("excel_export", "every_type.bin", b"\xff\x07" + values)

    # --- images, tiny ones of each format ---------------------------------------------------------------
    tiny = page(9, 6)
    put("image_open", "tiny.jpg", jpeg_of(tiny))
    put("image_open", "tiny.bmp", bmp_of(tiny, 1))
    put("image_open", "tiny.png", png_of(tiny, "grey"))
    put("image_open", "tiny_g4.tif", tiffcp([tiff_raw(tiny, "bit")], "g4"))
    put("image_open", "tiny.ras", sun_raster(tiny))


# --- real-size inputs --------------------------------------------------------------------------------
def page(w, h):
    """A camera's view of a document page as rows of (b, g, r): shaded paper, lines of words, a red stamp."""
    band = max(h // 16, 4)
    word = max(w // 18, 4)
    rows = []
    for y in range(h):
        in_line = (y // band) % 2 == 1 and y % band >= band // 4
        row = []
        for x in range(w):
            b, g, r = 205 + 25 * x // w, 215 + 15 * y // h, 225 - 10 * (x + y) // (w + h)
            if in_line and w // 12 <= x < w - w // 12 and (x // word) % 4 != 3 and (x * 7 + y * 3) % 5 < 3:
                b, g, r = 45, 40, 40
            dx, dy = x - 3 * w // 4, y - 3 * h // 4
            if (dx * dx + dy * dy) * 64 < w * w and (dx * dx + dy * dy) * 100 > w * w:
                b, g, r = 60, 50, 200
            row.append((b, g, r))
        rows.append(row)
    return rows


def grey_of(rows):
    return [[(114 * b + 587 * g + 299 * r) // 1000 for b, g, r in row] for row in rows]


def bits_of(rows):
    """1 for black."""
    return [[1 if v < 128 else 0 for v in row] for row in grey_of(rows)]


def run(args, data):
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def ppm(rows):
    h, w = len(rows), len(rows[0])
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(c for row in rows for b, g, r in row for c in (r, g, b))


def pgm(grey):
    return b"P5\n%d %d\n255\n" % (len(grey[0]), len(grey)) + bytes(v for row in grey for v in row)


def jpeg_of(rows, quality=75, grey=False):
    args = ["cjpeg", "-quality", str(quality)] + (["-grayscale"] if grey else [])
    return run(args, ppm(rows))


def yuy2_of(rows):
    out = bytearray()
    for row in rows:
        for x in range(0, len(row) - 1, 2):
            yuv = []
            for b, g, r in (row[x], row[x + 1]):
                yuv.append((16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255,
                            128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255,
                            128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))
            clip = lambda v: max(0, min(255, int(v + 0.5)))
            out += bytes([clip(yuv[0][0]), clip((yuv[0][1] + yuv[1][1]) / 2), clip(yuv[1][0]),
                          clip((yuv[0][2] + yuv[1][2]) / 2)])
    return bytes(out)


def bmp_of(rows, bits=24):
    h, w = len(rows), len(rows[0])
    if bits == 24:
        lines = [bytes(c for p in row for c in p) for row in rows]
        palette = b""
    elif bits == 8:
        lines = [bytes(row) for row in grey_of(rows)]
        palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    else:
        lines = [bytes(sum(bit << (7 - i) for i, bit in enumerate((r[x:x + 8] + [0] * 8)[:8]))
                       for x in range(0, w, 8)) for r in ([1 - v for v in row] for row in bits_of(rows))]
        palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])  # index 0 black, 1 white
    stride = (len(lines[0]) + 3) // 4 * 4
    pixels = b"".join(line + b"\0" * (stride - len(line)) for line in reversed(lines))
    offset = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 7874, 7874, len(palette) // 4, 0)
    return header + info + palette + pixels


def png_of(rows, mode="rgb"):
    h, w = len(rows), len(rows[0])
    if mode == "rgb":
        raw = b"".join(b"\0" + bytes(c for b, g, r in row for c in (r, g, b)) for row in rows)
        kind = (8, 2)
    elif mode == "rgba":
        raw = b"".join(b"\0" + bytes(c for b, g, r in row for c in (r, g, b, 200)) for row in rows)
        kind = (8, 6)
    elif mode == "grey":
        raw = b"".join(b"\0" + bytes(row) for row in grey_of(rows))
        kind = (8, 0)
    else:  # 1-bit grey, 0 black
        raw = b"".join(b"\0" + bytes(sum(bit << (7 - i) for i, bit in enumerate((r[x:x + 8] + [1] * 8)[:8]))
                                     for x in range(0, w, 8))
                       for r in ([1 - v for v in row] for row in bits_of(rows)))
        kind = (1, 0)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    ihdr = struct.pack(">IIBBBBB", w, h, kind[0], kind[1], 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"pHYs", struct.pack(">IIB", 7874, 7874, 1)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def tiff_raw(rows, mode="rgb", dpi=200):
    """An uncompressed one-strip TIFF: RGB, grey (black is zero) or bilevel (white is zero)."""
    h, w = len(rows), len(rows[0])
    if mode == "rgb":
        data = bytes(c for row in rows for b, g, r in row for c in (r, g, b))
        bits, samples, photometric = [8, 8, 8], 3, 2
    elif mode == "grey":
        data = bytes(v for row in grey_of(rows) for v in row)
        bits, samples, photometric = [8], 1, 1
    else:
        data = b"".join(bytes(sum(bit << (7 - i) for i, bit in enumerate((r[x:x + 8] + [0] * 8)[:8]))
                              for x in range(0, w, 8)) for r in bits_of(rows))
        bits, samples, photometric = [1], 1, 0
    entries = []  # tag, type, count, value or bytes placed after the directory
    extra = b""
    count = 13
    after = 8 + 2 + 12 * count + 4

    def place(blob):
        nonlocal extra
        at = after + len(extra)
        extra += blob + (b"\0" if len(blob) % 2 else b"")
        return at

    bits_value = struct.pack("<H", bits[0]) + b"\0\0" if len(bits) == 1 else struct.pack("<I", place(struct.pack("<3H", *bits)))
    resolution = place(struct.pack("<II", dpi, 1))
    strip = place(data)
    entries = [(256, 4, 1, struct.pack("<I", w)), (257, 4, 1, struct.pack("<I", h)), (258, 3, len(bits), bits_value),
               (259, 3, 1, struct.pack("<HH", 1, 0)), (262, 3, 1, struct.pack("<HH", photometric, 0)),
               (273, 4, 1, struct.pack("<I", strip)), (277, 3, 1, struct.pack("<HH", samples, 0)),
               (278, 4, 1, struct.pack("<I", h)), (279, 4, 1, struct.pack("<I", len(data))),
               (282, 5, 1, struct.pack("<I", resolution)), (283, 5, 1, struct.pack("<I", resolution)),
               (284, 3, 1, struct.pack("<HH", 1, 0)), (296, 3, 1, struct.pack("<HH", 2, 0))]
    assert len(entries) == count
    ifd = struct.pack("<H", count) + b"".join(struct.pack("<HHI", t, k, n) + v for t, k, n, v in entries)
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + extra


def tiffcp(pages, compression):
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for i, data in enumerate(pages):
            names.append(os.path.join(folder, "in%d.tif" % i))
            with open(names[-1], "wb") as f:
                f.write(data)
        out = os.path.join(folder, "out.tif")
        subprocess.run(["tiffcp", "-c", compression, "-r", "16"] + names + [out], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def sun_raster(rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 1) // 2 * 2
    data = b"".join(bytes(c for p in row for c in p) + b"\0" * (stride - w * 3) for row in rows)
    return struct.pack(">8I", 0x59A66A95, w, h, 24, len(data), 1, 0, 0) + data


def gbk(text):
    return text.encode("gbk")


PEOPLE = [("张三", "男", "汉", "19800101", "北京市东城区示例路1号", "110101198001010010", "北京市公安局东城分局",
           "20100101", "20300101"),
          ("李四", "女", "汉", "19920315", "上海市黄浦区示例街2号", "31010119920315002X", "上海市公安局黄浦分局",
           "20150601", "长期"),
          ("欧阳晓明", "男", "回", "20011231", "广东省广州市越秀区示例大道北路一百二十三号院五栋二单元八层", "440104200112310033",
           "广州市公安局越秀分局", "20190720", "20290720"),
          ("买买提·艾力", "男", "维吾尔", "19751109", "新疆乌鲁木齐市天山区示例巷4号", "650102197511090051",
           "乌鲁木齐市公安局天山分局", "20120305", "20320305")]


def card_record(person, photo, fill=False):
    sizes = (31, 6, 11, 9, 71, 19, 31, 9, 9, 37, 71)
    fields = [gbk(v) for v in person] + [b"", gbk("新址路3号") if fill else b""]
    out = b""
    for size, value in zip(sizes, fields):
        value = value[:size] if fill else value[:size - 1]
        out += value + (b" " if fill else b"\0") * (size - len(value)) if fill else value + b"\0" * (size - len(value))
    return out + photo


def records_table(count):
    """Values of ReadHistory rows as the records database holds them (typed values, RecordValues.h)."""
    def text(value):
        data = value.encode("utf-8")
        return bytes([3]) + struct.pack("<H", len(data)) + data

    def blob(data):
        return bytes([4]) + struct.pack("<H", len(data)) + data

    rows = []
    for i in range(count):
        p = PEOPLE[i % len(PEOPLE)]
        birth = "%s-%s-%s" % (p[3][:4], p[3][4:6], p[3][6:])
        start = "%s-%s-%s" % (p[7][:4], p[7][4:6], p[7][6:])
        end = p[8] if p[8] == "长期" else "%s-%s-%s" % (p[8][:4], p[8][4:6], p[8][6:])
        rows.append([text("2024-05-%02d 10:%02d:%02d" % (1 + i % 28, i % 60, (7 * i) % 60)), text(p[5]), text(p[0]),
                     text(p[1]), text(p[2]), text(birth), text(p[4]), text(p[6]), text(start), text(end),
                     text(""), wlt(20, 25), text(p[4] if i % 3 == 0 else "")])
    return rows


def bus_request(kind, msg, w, l, title):
    body = b"WMSG" + bytes([1, kind]) + struct.pack("<HIqq", len(title), msg, w, l) + title
    return struct.pack("<I", len(body)) + body


def bus_reply(status, result):
    body = b"WMSG" + bytes([1, status]) + struct.pack("<q", result)
    return struct.pack("<I", len(body)) + body


def real_seeds():
    frame = page(320, 240)
    small = page(160, 120)

    # capture frames: mode, width, height, options, then the frame as the camera sends it
    put("capture_frames", "mjpg_320x240.bin", frame_header(0, 320, 240) + jpeg_of(frame, 85))
    put("capture_frames", "mjpg_160x120_sub_rotated.bin", frame_header(0x80, 160, 120, 1 | 4) + jpeg_of(small, 85))
    put("capture_frames", "mjpg_320x240_grey_cropped.bin",
        frame_header(0, 320, 240, 2 | 32 | 64) + jpeg_of(frame, 70, grey=True))
    put("capture_frames", "yuy2_320x240.bin", frame_header(1, 320, 240) + yuy2_of(frame))
    put("capture_frames", "yuy2_160x120_autocrop.bin", frame_header(1, 160, 120, 4 | 16) + yuy2_of(small))
    put("capture_frames", "rgb24_160x120.bin",
        frame_header(2, 160, 120, 3) + bytes(c for row in reversed(small) for p in row for c in p))

    # a TCP remote camera's stream reply with one 320x240 frame, and its size list
    def record(kind, payload):
        return struct.pack("<ii", kind, len(payload)) + payload

    def reply(body):
        return (b"%d" % len(body)).ljust(12, b"\0") + body

    put("tcp_reply", "frame_320x240", reply(record(1, jpeg_of(frame, 80))))
    put("tcp_reply", "sizes", reply(b"".join(record(0, s) for s in (b"2592*1944", b"1600*1200", b"1280*960",
                                                                      b"640*480", b"320*240"))))

    # the splash and logo record with a real-size logo and splash picture
    def side(rows):
        stride = (len(rows[0]) * 3 + 3) // 4 * 4
        return le32(len(rows), len(rows[0])) + b"".join(
            bytes(c for p in row for c in p) + b"\0" * (stride - 3 * len(row)) for row in rows)

    put("branding", "data_320x240.dat",
        side(page(160, 48)) + scrambled(b"https://example.com/orvane/support") + side(frame) +
        scrambled(b"VID_0AC8&PID_3610;VID_1B17&PID_0211;VID_2B16&PID_6689;") + b"\x01\x00\0\0" +
        scrambled(b"unused") + scrambled(gbk("Orvane 文档拍摄仪 高拍仪")) + scrambled(gbk("请将文件放在拍摄区域内，保持平整")))

    # card photos: the reader's whole photo file and a card-sized 24-bit BMP
    put("wlt_photo", "photo.wlt", wlt(20, 25))
    put("wlt_photo", "photo_102x126.bmp", bmp_of(page(102, 126)))

    # a recognition template of the real form (RLDA transform to 8 dimensions, MQDF classes with 4
    # eigenpairs), small; and a template of the other form over a dozen classes
    rng = random.Random(7)
    out = string_record(b"NEW:RLDA_PLUS_MQDF") + string_record(b"-N") + string_record(b"LN")
    out += string_record(b"-F") + string_record(b"GRA") + string_record(b"-S") + string_record(b"L2")
    out += string_record(b"-TRS") + double_record(8, 512, [rng.gauss(0, 0.05) for _ in range(8 * 512)])
    for ch in "中文国人大小上下左右":
        out += string_record(b"+" + gbk(ch)) + double_record(8, 1, [rng.gauss(0, 1) for _ in range(8)])
        out += double_record(4, 8, [rng.gauss(0, 0.35) for _ in range(32)])
        out += double_record(1, 4, sorted((rng.uniform(0.5, 3) for _ in range(4)), reverse=True))
        out += double_record(1, 1, [0.4]) + double_record(1, 1, [rng.uniform(-1, 1)])
    put("ocr_template", "rlda_mqdf_small.tpl", out)
    out = string_record(b"NEW") + string_record(b"LN") + string_record(b"GRA") + string_record(b"City")
    for ch in "北京上海广州深圳天津重庆":
        out += string_record(gbk(ch)) + double_record(512, 1, [abs(rng.gauss(0.1, 0.05)) for _ in range(512)])
    put("ocr_template", "cities.tpl", out)

    # the simulators' own demo scenarios, and a longer card queue
    for target, name in (("card_scenario", "platform/cardsim/cardsim.ini"), ("chd_scenario", "platform/chdsim/chdsim.ini")):
        with open(os.path.join(SOURCE, name), "rb") as f:
            put(target, os.path.basename(name), f.read())
    cards = ["[Reader]", "Port=1001", "SamId=05.01-20260101-0000000001-1234567890", "ReadMs=200", "Loop=1", ""]
    for i in range(24):
        p = PEOPLE[i % len(PEOPLE)]
        cards += ["[Card%d]" % (i + 1), "Reads=%d" % (1 + i % 5)]
        if i % 6 == 5:
            cards += ["Status=128", ""]
            continue
        cards += ["Name=" + p[0], "Sex=" + p[1], "Nation=" + p[2], "Birth=" + p[3], "Address=" + p[4],
                  "IdNumber=" + p[5], "Authority=" + p[6], "ValidFrom=" + p[7], "ValidTo=" + p[8],
                  "ExtraAddress=" + (p[4] if i % 4 == 0 else ""), "WltBytes=%d" % (1024 if i % 7 else 700),
                  "PhotoFiles=%d" % (0 if i % 9 == 8 else 1), ""]
    put("card_scenario", "queue.ini", "\r\n".join(cards).encode("utf-8"))
    scanner = ["[Scanner]", "FoundOn=2", "Address=10.0.0.7", "ConnectText=vomel", "ConnectResult=0",
               "VideoBeginResult=0", "AbilityResult=0"]
    scanner += ["Group%d=%s" % (g, ",".join("%dx%d" % (2592 >> k, 1944 >> k) for k in range(g, g + 3))) for g in range(4)]
    scanner += ["Resolution=1296x972"] + ["Control%d=1,0,%d,%d,1,%d,2" % (i, 10 * i, 20 * i + 100, 10 * i + 50)
                                          for i in range(0, 64, 3)]
    scanner += ["", "[Stream]", "Frames=page1.jpg, page2.jpg,/tmp/pages/page3.jpg", "FrameMs=66", "ParamType=1",
                "Polls=T*49 F P PF F=4096 T*3 X L O B F*10"]
    put("chd_scenario", "scanner.ini", "\r\n".join(scanner).encode("utf-8"))

    # Orvane's settings file as a long-used installation leaves it (GBK, CRLF)
    ini = ["[Sys]", "ImagePath=" + "D:\\扫描文件\\2024年\\合同", "ImageType=1", "ColorMode=0", "Dpi=300",
           "JpegQuality=85", "AutoCrop=1", "Rotate=90", "Language=0", "Title=\"Orvane ; 文档拍摄仪\"", "",
           "[Camera]", "Width=2592", "Height=1944", "SubWidth=640", "SubHeight=480", "Device=VID_0AC8&PID_3610",
           "Brightness=0", "Contrast=32", "Exposure=-6", "AutoExposure=1", "Focus=68", "Zoom=100", "",
           "[FILE]", "PRECHOOSE=A|B|合同|发票|身份证", "NameMode=2", "Prefix=扫描", "Index=1024", "",
           "[Barcode]", "Enable=1", "ToFile=0", "Folders=0", "Types=QR|EAN13|CODE128", "",
           "[Ocr]", "Template=OCR_RLDA_LN_Gra.tpl", "Language=chs", "Output=txt", "",
           "[Timer]", "Interval=5", "Count=20", "", "[Window]", "Left=120", "Top=80", "Width=1280", "Height=800"]
    ini += ["[Recent]"] + ["File%d=D:\\扫描文件\\%04d.jpg" % (i, i) for i in range(40)]
    put("ini", "sys_full.ini", gbk("\r\n".join(ini) + "\r\n"))

    # the barcode reader's answers for a page with several codes
    codes = [b"QR-Code", gbk("合同编号：HT-2024-05-0001；甲方：示例公司"), b"EAN-13", b"6901234567892",
             b"CODE-128", b"ORV/2024/05/0001", b"QR-Code", "https://example.com/订单?id=42".encode("utf-8"),
             b"PDF417", b"A" * 300, b"QR-Code", b"\x1b\x02control\x7f"]
    put("barcode_text", "page_codes.bin", b"\0".join(codes))

    # Dranmoor's job file with a full search query
    query = ("select * from ReadHistory where  读卡时间>='2024-01-01' and 读卡时间<='2024-12-31 23:59:59' and "
             "身份证号码 like '%1101%' and 姓名 like '%张%' and 性别 like '%男%' and 家庭住址 like '%北京%' order by id")
    put("dranmoor_job", "InOut.ini", gbk("[Sys]\r\nStrSql=%s\r\nXmlName=D:\\导出\\记录.xml\r\nDbName=idcardinfocard.mdb\r\n"
                                         "DbPass=583926\r\n" % query))

    # message-bus traffic: a burst of requests (one with the longest title) and the replies
    titles = [gbk("Orvane 文档拍摄仪").decode("gbk").encode("utf-8"), b"Tessivo", "身份证阅读".encode("utf-8"), b"T" * 4096]
    stream = b"".join(bus_request(1 + i % 3, 0x0400 + i, i * 1000, -i, titles[i % len(titles)]) for i in range(24))
    put("bus_frame", "requests.bin", bytes([13]) + stream)
    put("bus_frame", "replies.bin", bytes([63]) + b"".join(bus_reply(i % 2, i * 7919) for i in range(64)))

    # the wanted-persons list: a few hundred people, the ID number searched for in the first line
    lines = []
    for i in range(300):
        p = PEOPLE[i % len(PEOPLE)]
        idn = "%s%04d%s" % (p[5][:10], 1000 + i, p[5][14:])
        values = ["A%07d" % i, p[0], "", p[1], p[3], p[3], idn, "110101", p[4], "110101", p[4], "护照", "E%08d" % i,
                  "", "", "175", "J%06d" % i, "盗窃", "2023-01-01", "", "公通字[2023]1号", "5000", "", "东城分局",
                  "王警官", "010-12345678"]
        lines.append(",".join(values) + ("," if i % 2 else ""))
    wanted = "%s%04d%s" % (PEOPLE[1][5][:10], 1000 + 149, PEOPLE[1][5][14:])
    put("wanted_list", "list_300.txt", gbk(wanted.lower() + "\n# 全国在逃人员\r\n" + "\r\n".join(lines) + "\r\n"))

    # card text as the reader hands it over, with the reader's photo file
    put("card_text", "card_full.bin", card_record(PEOPLE[0], wlt(20, 25)))
    put("card_text", "card_long_term.bin", card_record(PEOPLE[1], wlt(20, 25)))
    put("card_text", "card_no_nul.bin", card_record(PEOPLE[2], wlt(20, 25), fill=True))

    # record rows for the XML export and the Excel export (all columns chosen)
    table = records_table(40)
    put("xml_writer", "records_40.bin", b"".join(bytes([0]) + b"".join(r) + b"\0" * 4 for r in table))
    excel = [r[:11] + [r[12]] for r in table]
    put("excel_export", "records_40.bin", b"\xff\x07" + b"".join(b"".join(r[:11]) for r in excel))

    # images a user opens: every format the program writes, and the depths they come in
    put("image_open", "page_320x240.jpg", jpeg_of(frame, 85))
    put("image_open", "page_160x120_grey.jpg", jpeg_of(small, 75, grey=True))
    put("image_open", "page_320x240.bmp", bmp_of(frame))
    put("image_open", "page_160x120_grey.bmp", bmp_of(small, 8))
    put("image_open", "page_320x240_bw.bmp", bmp_of(frame, 1))
    put("image_open", "page_320x240.png", png_of(frame))
    put("image_open", "page_160x120_grey.png", png_of(small, "grey"))
    put("image_open", "page_320x240_bw.png", png_of(frame, "bit"))
    put("image_open", "page_160x120_alpha.png", png_of(small, "rgba"))
    letter = page(850, 1100)
    put("image_open", "page_850x1100_g4.tif", tiffcp([tiff_raw(letter, "bit")], "g4"))
    put("image_open", "pages_g4.tif", tiffcp([tiff_raw(frame, "bit"), tiff_raw(small, "bit")], "g4"))
    put("image_open", "page_320x240_jpeg.tif", tiffcp([tiff_raw(frame)], "jpeg:75"))
    put("image_open", "page_160x120_lzw.tif", tiffcp([tiff_raw(small)], "lzw"))
    put("image_open", "page_160x120_grey.tif", tiff_raw(small, "grey"))
    put("image_open", "page_160x120.ras", sun_raster(small))

    # the virtual camera's variable as people set it
    for name, text in (("two_sizes", "0AC8:3610:320x240,160x120:/home/user/pictures"),
                       ("camera_sizes", "0ac8:3610:2592x1944,1920x1080,1280x720,640x480,320x240,160x120:"),
                       ("folder_with_colons", "1B17:0211:1280x960:/mnt/share:pages/2024:05"),
                       ("no_folder", "2B16:6689:640X480")):
        put("virtual_camera", name, text.encode("utf-8"))


def main():
    global OUT
    if len(sys.argv) == 3 and sys.argv[1] == "--real":
        OUT = sys.argv[2]
        real_seeds()
    elif len(sys.argv) == 1:
        small_seeds()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
