#!/usr/bin/env python3
"""The show's icons, made from one of its own pictures (picture 4, the checkered ball):

    scripts/make-icons.py PICTURE.bmp OUTDIR

PICTURE.bmp is a 256 x 256 one-bit BMP as mkpictures draws it. OUTDIR gets
    wq.ico          for the Windows programs: the picture at 256 (PNG inside) and at 48,
                    32 and 16 pixels (grey levels averaged from the picture's dots)
    wq-256.png, wq-48.png   the same pictures for the Linux desktop (hicolor theme)
The files in icons/ are this script's output for the default show's picture 4;
tests/scripts/icons_test.sh checks that they still are. The output depends on nothing
but the picture: no time stamps, and PNG data stored uncompressed (deflate's stored
blocks are the same with every zlib).
"""
import os
import struct
import sys
import zlib


def read_bmp(path):
    """A 256 x 256 one-bit BMP as rows of 0/255 values, top row first."""
    data = open(path, 'rb').read()
    if data[:2] != b'BM':
        raise SystemExit(f'make-icons.py: {path} is not a BMP file')
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height, _, bits = struct.unpack_from('<iiHH', data, 18)
    if width != 256 or abs(height) != 256 or bits != 1:
        raise SystemExit(f'make-icons.py: {path} is {width} x {height} at {bits} bits, not 256 x 256 at 1 bit')
    palette = [data[54 + 4 * i:57 + 4 * i] for i in range(2)]
    white = [sum(colour) >= 3 * 128 for colour in palette]
    stride = 32
    rows = []
    for y in range(256):
        line = data[offset + y * stride:offset + (y + 1) * stride]
        rows.append([255 if white[(line[x >> 3] >> (7 - (x & 7))) & 1] else 0 for x in range(256)])
    if height > 0:
        rows.reverse()   # stored bottom-up
    return rows


def scale(rows, size):
    """Box average of the 256 x 256 picture down to size x size (size divides 256 or not)."""
    out = []
    for y in range(size):
        y0, y1 = y * 256 // size, (y + 1) * 256 // size
        line = []
        for x in range(size):
            x0, x1 = x * 256 // size, (x + 1) * 256 // size
            total = sum(rows[j][i] for j in range(y0, y1) for i in range(x0, x1))
            line.append((total + (y1 - y0) * (x1 - x0) // 2) // ((y1 - y0) * (x1 - x0)))
        out.append(line)
    return out


def png(rows):
    """An 8-bit grey PNG, its data stored without compression."""
    size = len(rows)
    raw = b''.join(b'\0' + bytes(line) for line in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 0, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))


def ico_bitmap(rows):
    """An icon directory entry's image as a classic 32-bit bitmap: BGRA bottom-up, then
    an all-clear AND mask (the picture is opaque)."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((v, v, v, 255)) for line in reversed(rows) for v in line)
    mask_stride = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_stride * size)


def ico(images):
    """An .ico file of (size, bytes) images."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, body in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
    return out + b''.join(body for _, body in images)


def main():
    if len(sys.argv) != 3:
        raise SystemExit('usage: make-icons.py PICTURE.bmp OUTDIR')
    rows = read_bmp(sys.argv[1])
    outdir = sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    scaled = {size: scale(rows, size) for size in (48, 32, 16)}
    files = {
        'wq.ico': ico([(256, png(rows))] + [(size, ico_bitmap(scaled[size])) for size in (48, 32, 16)]),
        'wq-256.png': png(rows),
        'wq-48.png': png(scaled[48]),
    }
    for name, body in files.items():
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(body)


if __name__ == '__main__':
    main()
