"""Reads points of the screen of an Xvfb started with -fbdir, whose framebuffer is an XWD file
(Xvfb_screen0: big-endian header fields, a colour map, then rows of 32-bit pixels with the blue
byte first). One process reads every point of a sample, and a wait samples in one process
against a deadline in seconds, however busy the machine is.

  xwd_points.py SCREEN sample X,Y ...
      prints the colour (rrggbb) of each point, one word per point
  xwd_points.py SCREEN shown BACKGROUND SECONDS [LOG PATTERN] -- X,Y ...
      waits until at least 60 of every 81 points differ from BACKGROUND (the words a sample
      printed); gives up after SECONDS, or 2 seconds after the file LOG has a line holding
      PATTERN (the display has ended, and the X server has had the time to draw what it was
      sent before, however busy the machine)
  xwd_points.py SCREEN gone BACKGROUND SECONDS -- X,Y ...
      waits until every point shows BACKGROUND again

A wait prints the number of points that differed in its last sample and exits 0 when it saw
what it waited for, 1 when it did not, 2 on a usage or file error."""
import os
import struct
import sys
import time

HEADER_FIELDS = 25
POLL_SECONDS = 0.02
END_GRACE_SECONDS = 2.0


class Screen:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY)
        header = os.pread(self.fd, HEADER_FIELDS * 4, 0)
        if len(header) < HEADER_FIELDS * 4:
            raise ValueError(f"{path}: too short for an XWD header")
        fields = struct.unpack(f">{HEADER_FIELDS}I", header)
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        bits_per_pixel, self.row_bytes, colours = fields[11], fields[12], fields[19]
        if bits_per_pixel != 32:
            raise ValueError(f"{path}: {bits_per_pixel} bits per pixel, not 32")
        self.base = header_size + colours * 12

    def colours(self, points):
        words = []
        for x, y in points:
            if not (0 <= x < self.width and 0 <= y < self.height):
                raise ValueError(f"the point {x},{y} is not on the {self.width}x{self.height} screen")
            bgr = os.pread(self.fd, 3, self.base + y * self.row_bytes + x * 4)
            if len(bgr) < 3:
                raise ValueError("the screen file ends before the point")
            words.append(f"{bgr[2]:02x}{bgr[1]:02x}{bgr[0]:02x}")
        return words


def parse_points(words):
    points = []
    for word in words:
        x, _, y = word.partition(",")
        points.append((int(x), int(y)))
    return points


def log_has(path, pattern):
    try:
        with open(path, "rb") as log:
            return pattern.encode() in log.read()
    except FileNotFoundError:
        return False


def wait(screen, points, background, seconds, shown, log=None, pattern=None):
    if len(background) != len(points):
        raise ValueError(f"{len(background)} background colours for {len(points)} points")
    needed = (len(points) * 60 + 80) // 81 if shown else 0
    deadline = time.monotonic() + seconds
    ended_at = None
    while True:
        if log is not None and ended_at is None and log_has(log, pattern):
            ended_at = time.monotonic()
        changed = sum(a != b for a, b in zip(screen.colours(points), background))
        if (changed >= needed) if shown else (changed == 0):
            return changed, True
        # A display that ended before a sample saw it is not waited for much longer.
        now = time.monotonic()
        if now >= deadline or (ended_at is not None and now - ended_at >= END_GRACE_SECONDS):
            return changed, False
        time.sleep(POLL_SECONDS)


def usage():
    print(__doc__, file=sys.stderr)
    return 2


def main(argv):
    if len(argv) < 3:
        return usage()
    screen = Screen(argv[1])
    mode = argv[2]
    if mode == "sample":
        print(" ".join(screen.colours(parse_points(argv[3:]))))
        return 0
    if mode not in ("shown", "gone") or "--" not in argv:
        return usage()
    split = argv.index("--")
    options, points = argv[3:split], parse_points(argv[split + 1:])
    if len(options) not in (2, 4):
        return usage()
    log, pattern = (options[2], options[3]) if len(options) == 4 else (None, None)
    changed, seen = wait(screen, points, options[0].split(), float(options[1]),
                         mode == "shown", log, pattern)
    print(changed)
    return 0 if seen else 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError) as error:
        print(f"xwd_points.py: {error}", file=sys.stderr)
        sys.exit(2)
