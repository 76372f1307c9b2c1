"""Saves a rectangle of an XWD screen file (Xvfb -fbdir, 32-bit pixels, blue byte first) as
a PNG file: xwd_to_png.py SCREEN OUT.png X Y WIDTH HEIGHT"""
import struct
import sys
import zlib


def main():
    source, target = sys.argv[1], sys.argv[2]
    x0, y0, width, height = (int(v) for v in sys.argv[3:7])
    data = open(source, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header, screen_width, screen_height, row_bytes, colours = (
        fields[0], fields[4], fields[5], fields[12], fields[19])
    if x0 < 0 or y0 < 0 or x0 + width > screen_width or y0 + height > screen_height:
        sys.exit("the rectangle is not on the screen")
    base = header + colours * 12
    rows = []
    for y in range(y0, y0 + height):
        start = base + y * row_bytes + x0 * 4
        line = data[start:start + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))

    with open(target, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
