#!/usr/bin/env python3
"""Draws every Invertia texture and synthesises every sound from code.

Run from anywhere:  python3 tools/assets/generate.py           (rewrite resources/)
                    python3 tools/assets/generate.py --check   (exit 1 if the committed
                                                                 files are out of date)

Only the Python standard library is used, and every random source is seeded,
so two runs on the same machine give the same bytes. The outputs are committed;
a build never needs this script.

Textures are RGBA PNGs written by hand (zlib + struct). Anything the game
tints (runner skins, track parts, icons, UI panels) is drawn white or light
grey, because the renderer multiplies the texture by the tint colour: a dark
pixel would stay dark whatever the palette.

Sound effects are 16-bit mono 44.1 kHz WAVs, peak-normalised to -3 dBFS.
The built-in music is 16-bit mono 22.05 kHz; when `sox` can write MP3 the
tracks are converted to MP3 to keep the repository small, otherwise the WAVs
are kept.
"""

import argparse
import io
import json
import math
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib
from array import array
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RESOURCES = ROOT / "resources"

TAU = 2.0 * math.pi


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def lerp(a, b, t):
    return a + (b - a) * t


# ---------------------------------------------------------------------------
# PNG
# ---------------------------------------------------------------------------

def png_bytes(width, height, rgba_rows):
    """rgba_rows: list of `height` bytearrays of width*4 bytes, top row first."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    # Filter type 0 on every row: the images are tiny, and a fixed choice keeps
    # the bytes independent of any heuristic. No tIME/tEXt chunks, so nothing
    # varies between runs.
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# Signed distance shapes, in pixels, y pointing down, pixel centres at +0.5.
# Negative inside. Anti-aliasing comes from the distance itself, which keeps
# edges crisp at 64 px without supersampling.
# ---------------------------------------------------------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Close to exact near the boundary, which is all anti-aliasing needs.
    def f(x, y):
        px, py = (x - cx), (y - cy)
        k0 = math.hypot(px / rx, py / ry)
        k1 = math.hypot(px / (rx * rx), py / (ry * ry))
        if k1 == 0.0:
            return -min(rx, ry)
        return k0 * (k0 - 1.0) / k1
    return f


def box(cx, cy, hw, hh, radius=0.0):
    def f(x, y):
        qx = abs(x - cx) - hw + radius
        qy = abs(y - cy) - hh + radius
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return f


def capsule(ax, ay, bx, by, r):
    ex, ey = bx - ax, by - ay
    ll = ex * ex + ey * ey

    def f(x, y):
        t = clamp(((x - ax) * ex + (y - ay) * ey) / ll) if ll > 0 else 0.0
        return math.hypot(x - ax - ex * t, y - ay - ey * t) - r
    return f


def polygon(pts):
    n = len(pts)

    def f(x, y):
        d = (x - pts[0][0]) ** 2 + (y - pts[0][1]) ** 2
        s = 1.0
        j = n - 1
        for i in range(n):
            vix, viy = pts[i]
            vjx, vjy = pts[j]
            ex, ey = vjx - vix, vjy - viy
            wx, wy = x - vix, y - viy
            t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            c1 = y >= viy
            c2 = y < vjy
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                s = -s
            j = i
        return s * math.sqrt(d)
    return f


def arc(cx, cy, r, half_width, start_deg, end_deg):
    """Stroke of a circle from start to end angle (clockwise on screen), round caps."""
    a0 = math.radians(start_deg)
    span = math.radians(end_deg - start_deg) % TAU
    p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    a1 = a0 + span
    p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))

    def f(x, y):
        a = (math.atan2(y - cy, x - cx) - a0) % TAU
        if a <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - half_width
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - half_width
    return f


def half_plane(nx, ny, c):
    """Inside where nx*x + ny*y < c (n is normalised here)."""
    ln = math.hypot(nx, ny)
    nx, ny, c = nx / ln, ny / ln, c / ln
    return lambda x, y: nx * x + ny * y - c


def star_points(cx, cy, outer, inner, points=5, rot_deg=-90.0):
    pts = []
    for k in range(points * 2):
        a = math.radians(rot_deg) + k * math.pi / points
        rr = outer if k % 2 == 0 else inner
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def intersect(*fs):
    return lambda x, y: max(f(x, y) for f in fs)


def subtract(a, *holes):
    return lambda x, y: max(a(x, y), -min(h(x, y) for h in holes))


def grow(f, r):
    """Rounds a shape's corners (and enlarges it) by r pixels."""
    return lambda x, y: f(x, y) - r


def outline(f, half_width):
    return lambda x, y: abs(f(x, y)) - half_width


def rotated(f, cx, cy, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))

    def g(x, y):
        dx, dy = x - cx, y - cy
        return f(cx + dx * c + dy * s, cy - dx * s + dy * c)
    return g


# ---------------------------------------------------------------------------
# Canvas: straight-alpha RGBA floats. Fully transparent pixels keep a "matte"
# colour close to the art, so linear filtering at the edges does not pull in
# a dark fringe.
# ---------------------------------------------------------------------------

def grey(v):
    return (v, v, v)


WHITE = (1.0, 1.0, 1.0)


class Canvas:
    def __init__(self, width, height, matte=WHITE):
        self.width = width
        self.height = height
        self.px = [[matte[0], matte[1], matte[2], 0.0] for _ in range(width * height)]

    def _over(self, idx, rgb, a):
        if a <= 0.0:
            return
        p = self.px[idx]
        da = p[3]
        oa = a + da * (1.0 - a)
        k = da * (1.0 - a)
        for c in range(3):
            p[c] = (rgb[c] * a + p[c] * k) / oa
        p[3] = oa

    def paint(self, sdf, colour=WHITE, opacity=1.0):
        """colour: an (r, g, b) tuple or a function (x, y) -> (r, g, b)."""
        fn = colour if callable(colour) else None
        for j in range(self.height):
            y = j + 0.5
            for i in range(self.width):
                x = i + 0.5
                cov = clamp(0.5 - sdf(x, y))
                if cov > 0.0:
                    self._over(j * self.width + i, fn(x, y) if fn else colour, cov * opacity)

    def shade(self, shader, samples=4):
        """shader(x, y) -> (r, g, b, a) at any point; averaged over samples^2 points."""
        n = samples * samples
        offs = [(k + 0.5) / samples for k in range(samples)]
        for j in range(self.height):
            for i in range(self.width):
                sa = sr = sg = sb = 0.0
                for oy in offs:
                    for ox in offs:
                        r, g, b, a = shader(i + ox, j + oy)
                        if a > 0.0:
                            sa += a
                            sr += r * a
                            sg += g * a
                            sb += b * a
                if sa > 0.0:
                    self._over(j * self.width + i, (sr / sa, sg / sa, sb / sa), sa / n)

    def fill_all(self, fn):
        """fn(x, y) -> (r, g, b, a) for opaque backgrounds and gradients."""
        for j in range(self.height):
            for i in range(self.width):
                self.px[j * self.width + i] = list(fn(i + 0.5, j + 0.5))

    def png(self):
        rows = []
        for j in range(self.height):
            row = bytearray()
            for i in range(self.width):
                for v in self.px[j * self.width + i]:
                    row.append(int(round(clamp(v) * 255.0)))
            rows.append(row)
        return png_bytes(self.width, self.height, rows)


class ValueNoise:
    """Smooth 2D value noise; with a period it tiles seamlessly."""

    def __init__(self, seed, period=256):
        rng = random.Random(seed)
        self.period = period
        self.values = [rng.random() for _ in range(period * period)]

    def _at(self, xi, yi):
        p = self.period
        return self.values[(yi % p) * p + (xi % p)]

    def __call__(self, x, y):
        xi, yi = math.floor(x), math.floor(y)
        fx, fy = x - xi, y - yi
        fx = fx * fx * (3 - 2 * fx)
        fy = fy * fy * (3 - 2 * fy)
        a = lerp(self._at(xi, yi), self._at(xi + 1, yi), fx)
        b = lerp(self._at(xi, yi + 1), self._at(xi + 1, yi + 1), fx)
        return lerp(a, b, fy)


# ---------------------------------------------------------------------------
# Runner skins
# ---------------------------------------------------------------------------

RIM = grey(0.80)      # light enough that a tinted rim reads as a shade of the tint
FEATURE = grey(0.22)  # eyes and mouths must stay dark under any tint


def tex_square():
    # 4 px per unit: a 1x1 runner is 4x4. Plain white so the stored colour
    # is shown exactly; the runner's outline child supplies the edge.
    c = Canvas(4, 4)
    c.paint(box(2, 2, 2, 2), WHITE)
    return c


def tex_square_outline():
    # 36 px at 32 px/unit: a 1.125-unit frame that sits 2 px outside a 1-unit runner.
    c = Canvas(36, 36)
    c.paint(subtract(box(18, 18, 18, 18, 3), box(18, 18, 16, 16, 1)), WHITE)
    return c


def tex_skin_circle():
    c = Canvas(32, 32)
    c.paint(circle(16, 16, 15.5), RIM)
    c.paint(circle(16, 16, 13.5), WHITE)
    c.paint(circle(16, 16, 7.0), grey(0.93))
    c.paint(circle(16, 16, 5.5), WHITE)
    return c


def tex_skin_diamond():
    c = Canvas(32, 32)
    top, right, bottom, left, mid = (16, 0.6), (31.4, 16), (16, 31.4), (0.6, 16), (16, 16)
    c.paint(polygon([top, right, bottom, left]), RIM)
    inset = [(16, 3.2), (28.8, 16), (16, 28.8), (3.2, 16)]
    # Four facets lit from the top left give the gem its bevel.
    shades = [1.0, 0.93, 0.84, 0.95]
    for k in range(4):
        a, b = inset[k], inset[(k + 1) % 4]
        c.paint(polygon([a, b, mid]), grey(shades[k]))
    c.paint(polygon([(16, 9), (23, 16), (16, 23), (9, 16)]), WHITE)
    return c


def tex_skin_smiley():
    c = Canvas(32, 32)
    c.paint(circle(16, 16, 15.5), RIM)
    c.paint(circle(16, 16, 13.8), WHITE)
    c.paint(ellipse(11, 12.5, 2.1, 3.2), FEATURE)
    c.paint(ellipse(21, 12.5, 2.1, 3.2), FEATURE)
    c.paint(arc(16, 15, 8.0, 1.3, 25, 155), FEATURE)
    return c


def tex_skin_robot():
    c = Canvas(32, 32)
    c.paint(capsule(16, 3, 16, 8, 1.0), grey(0.62))
    c.paint(circle(16, 2.6, 2.1), RIM)
    c.paint(box(1.8, 18, 1.8, 4.5, 0.8), grey(0.70))
    c.paint(box(30.2, 18, 1.8, 4.5, 0.8), grey(0.70))
    c.paint(box(16, 18.5, 13.5, 12.5, 3.5), RIM)
    c.paint(box(16, 18.5, 12.0, 11.0, 2.5), WHITE)
    for ex in (10.5, 21.5):
        c.paint(box(ex, 15.5, 3.3, 3.3, 1.0), FEATURE)
        c.paint(box(ex + 1.0, 14.5, 1.0, 1.0), WHITE)
    c.paint(box(16, 24.5, 7.0, 2.4, 1.0), grey(0.55))
    for gx in (12.5, 16.0, 19.5):
        c.paint(box(gx, 24.5, 0.55, 2.4), FEATURE)
    return c


def tex_skin_star():
    c = Canvas(32, 32)
    cx, cy = 16, 17
    pts = star_points(cx, cy, 15.6, 7.2)
    c.paint(grow(polygon(pts), 0.3), RIM)
    inner = star_points(cx, cy, 13.4, 6.0)
    # Ten facets, alternately lit, make the star look folded.
    for k in range(10):
        a, b = inner[k], inner[(k + 1) % 10]
        c.paint(polygon([a, b, (cx, cy)]), grey(1.0 if k % 2 == 0 else 0.88))
    return c


def heart(cx, tip_y, size):
    """Exact heart distance (tip at the bottom); size is its width in pixels."""
    k = size / 1.2072          # the unit heart spans x in [-0.6036, 0.6036]

    def f(x, y):
        px = abs(x - cx) / k
        py = (tip_y - y) / k
        if px + py > 1.0:
            return (math.hypot(px - 0.25, py - 0.75) - math.sqrt(2.0) / 4.0) * k
        m = 0.5 * max(px + py, 0.0)
        d = math.sqrt(min(px * px + (py - 1.0) ** 2, (px - m) ** 2 + (py - m) ** 2))
        return d * (1.0 if px > py else -1.0) * k
    return f


def tex_skin_heart():
    c = Canvas(32, 32)
    c.paint(heart(16, 29.4, 30.4), RIM)
    c.paint(heart(16, 27.0, 26.4), WHITE)
    c.paint(rotated(ellipse(9.5, 10.5, 3.2, 2.0), 9.5, 10.5, -35), grey(0.92))
    return c


def tex_skin_ghost():
    c = Canvas(32, 32)
    body = union(circle(16, 14, 13.4), box(16, 21.5, 13.4, 8.5))
    # Scalloped hem: two bites out of the bottom edge leave three lobes.
    hem = union(circle(11.2, 31.0, 3.6), circle(20.8, 31.0, 3.6))
    shape = subtract(body, hem)
    c.paint(shape, RIM)
    c.paint(grow(shape, -1.7), WHITE)
    c.paint(ellipse(11.5, 13, 2.4, 3.4), FEATURE)
    c.paint(ellipse(20.5, 13, 2.4, 3.4), FEATURE)
    c.paint(circle(12.3, 11.8, 0.9), WHITE)
    c.paint(circle(21.3, 11.8, 0.9), WHITE)
    return c


# ---------------------------------------------------------------------------
# Track parts and effects
# ---------------------------------------------------------------------------

def tex_floor():
    # Tiles edge to edge: each 32 px tile is one bevelled block, so a long
    # segment reads as a row of blocks whatever palette tints it.
    c = Canvas(32, 32)

    def shade(x, y):
        i, j = int(x), int(y)
        if i == 31 or j == 31:
            v = 0.74
        elif i == 0 or j == 0:
            v = 1.0
        elif i == 30 or j == 30:
            v = 0.86
        elif i == 1 or j == 1:
            v = 0.98
        else:
            v = 0.93
        return (v, v, v, 1.0)
    c.fill_all(shade)
    return c


def tex_obstacle():
    # A spiked block rather than a lone spike: it fills its square collider,
    # so what kills the runner is what the player sees, and it reads the same
    # on the floor and on the ceiling.
    c = Canvas(32, 32)
    teeth = []
    for k in range(4):
        a = 4 + k * 8
        teeth.append(polygon([(a - 4, 6.2), (a, 0.3), (a + 4, 6.2)]))              # top
        teeth.append(polygon([(a - 4, 25.8), (a + 4, 25.8), (a, 31.7)]))           # bottom
        teeth.append(polygon([(6.2, a - 4), (6.2, a + 4), (0.3, a)]))              # left
        teeth.append(polygon([(25.8, a - 4), (31.7, a), (25.8, a + 4)]))           # right
    c.paint(union(*teeth), grey(0.82))
    c.paint(box(16, 16, 11.5, 11.5, 2.0), grey(0.70))
    c.paint(box(16, 16, 10.0, 10.0, 1.5), WHITE)
    c.paint(polygon(star_points(16, 16, 7.5, 3.0, 4, -90)), grey(0.78))
    return c


def tex_end_marker():
    # Never meant to be seen: the spawner only needs its position.
    return Canvas(4, 4)


GOLD_FACE = (1.0, 0.80, 0.20)
GOLD_LIGHT = (1.0, 0.93, 0.55)
GOLD_DARK = (0.84, 0.58, 0.08)
GOLD_EDGE = (0.66, 0.42, 0.05)


def coin_shader(width_scale, edge_side):
    """A coin seen turned about its vertical axis; width_scale = |cos(turn)|.

    edge_side is +1 when the rim shows on the right, -1 on the left (the back
    half of the spin, where the highlight is mirrored too), 0 face-on.
    """
    cx, cy, r = 16.0, 16.0, 14.6
    rx = max(r * width_scale, 0.01)
    thickness = 3.0 * math.sqrt(max(0.0, 1.0 - width_scale * width_scale))
    face_cx = cx - edge_side * thickness * 0.5
    edge_cx = cx + edge_side * thickness * 0.5
    mirror = -1.0 if edge_side < 0 else 1.0
    star = polygon(star_points(0.0, 0.6, 6.6, 2.9))

    def shade(x, y):
        v = (y - cy) / r
        # Face in unit-disc coordinates, so the whole design squashes with the turn.
        u = (x - face_cx) / rx
        d2 = u * u + v * v
        if d2 <= 1.0:
            d = math.sqrt(d2)
            if d > 0.84 or 0.68 < d <= 0.74:
                col = GOLD_DARK
            elif d <= 0.68 and star(u * r, v * r) < 0:
                col = GOLD_LIGHT
            else:
                col = GOLD_FACE
            hl = clamp(1.0 - math.hypot(u * mirror + 0.38, v + 0.42) / 0.55) * 0.35
            return (lerp(col[0], 1.0, hl), lerp(col[1], 1.0, hl), lerp(col[2], 1.0, hl), 1.0)
        ue = (x - edge_cx) / rx
        between = min(face_cx, edge_cx) <= x <= max(face_cx, edge_cx) and abs(v) <= 1.0
        if ue * ue + v * v <= 1.0 or between:
            return (GOLD_EDGE[0], GOLD_EDGE[1], GOLD_EDGE[2], 1.0)
        return (0.0, 0.0, 0.0, 0.0)
    return shade


COIN_FRAMES = [(1.0, 1), (0.62, 1), (0.16, 1), (0.62, -1)]


def tex_coin(frame):
    scale, side = COIN_FRAMES[frame]
    c = Canvas(32, 32, matte=GOLD_DARK)
    c.shade(coin_shader(scale, side if scale < 1.0 else 0), samples=4)
    return c


FIRE_RAMP = [
    (0.00, (0.55, 0.05, 0.02)),
    (0.25, (0.85, 0.15, 0.03)),
    (0.50, (1.00, 0.45, 0.05)),
    (0.75, (1.00, 0.78, 0.20)),
    (1.00, (1.00, 0.98, 0.80)),
]


def fire_colour(heat):
    for k in range(1, len(FIRE_RAMP)):
        h1, c1 = FIRE_RAMP[k]
        if heat <= h1:
            h0, c0 = FIRE_RAMP[k - 1]
            t = (heat - h0) / (h1 - h0)
            return tuple(lerp(c0[i], c1[i], t) for i in range(3))
    return FIRE_RAMP[-1][1]


def tex_fireball(frame):
    # It flies left, so the head is on the left and the flame trails right.
    noise = ValueNoise(7100 + frame)
    hx, hy, hr = 12.0, 16.0, 9.6
    tail_len = 18.5
    phase = frame * 2.1

    def shade(x, y):
        nh = math.hypot(x - hx, y - hy) / hr
        nt = 9.0
        if x > hx:
            t = (x - hx) / tail_len
            if t < 1.0:
                width = hr * (1.0 - t) ** 0.75
                yc = hy + math.sin(t * 5.0 + phase) * 2.2 * t
                nt = abs(y - yc) / max(width, 0.05) + t * 0.35
        n = min(nh, nt)
        wobble = (noise(x * 0.33 + frame * 3.7, y * 0.33) - 0.5) * (0.25 + 0.45 * clamp((x - hx) / tail_len))
        heat = 1.0 - (n + wobble)
        if heat <= 0.0:
            return (0.0, 0.0, 0.0, 0.0)
        col = fire_colour(clamp(heat * 1.25))
        return (col[0], col[1], col[2], smoothstep(0.0, 0.22, heat))

    c = Canvas(32, 32, matte=FIRE_RAMP[1][1])
    c.shade(shade, samples=3)
    return c


def tex_particle():
    # 8x8, alpha falls smoothly to zero at the edge so scaled particles stay soft.
    c = Canvas(8, 8)

    def shade(x, y):
        r = math.hypot(x - 4.0, y - 4.0) / 4.0
        return (1.0, 1.0, 1.0, clamp(1.0 - r) ** 1.6)
    c.fill_all(shade)
    return c


def tex_white():
    c = Canvas(4, 4)
    c.fill_all(lambda x, y: (1.0, 1.0, 1.0, 1.0))
    return c


def tex_background():
    # Every feature repeats with a period that divides 64, so the tile wraps.
    noise = ValueNoise(5151, period=8)
    base = (0.094, 0.102, 0.141)

    def shade(x, y):
        n = noise(x / 8.0, y / 8.0)
        v = (n - 0.5) * 0.018
        # Thin diagonal lines every 16 px.
        dd = ((x + y) % 16.0)
        line = clamp(1.0 - abs(dd - 8.0) / 0.9) * 0.018
        # A faint dot on a 32 px lattice.
        dot = clamp(1.6 - math.hypot((x % 32.0) - 16.0, (y % 32.0) - 16.0)) * 0.03
        k = v + line + dot
        return (base[0] + k, base[1] + k, base[2] + k * 1.3, 1.0)

    c = Canvas(64, 64)
    c.fill_all(shade)
    return c


def tex_gradient():
    # Top row fully opaque, bottom row fully clear, linear in between.
    c = Canvas(4, 64)
    c.fill_all(lambda x, y: (1.0, 1.0, 1.0, 1.0 - (y - 0.5) / 63.0))
    return c


# ---------------------------------------------------------------------------
# Scenery: backdrops, parallax layers and decorations. Everything that tiles
# or wraps repeats exactly across its width; tinted parts are drawn light.
# ---------------------------------------------------------------------------

SKY_GRADIENTS = [
    # (top, bottom): night skies the backdrop picks from at random.
    ((0.043, 0.051, 0.110), (0.180, 0.110, 0.260)),
    ((0.035, 0.070, 0.120), (0.090, 0.220, 0.300)),
    ((0.060, 0.040, 0.100), (0.300, 0.120, 0.180)),
]


def tex_sky(k):
    # 4x128, stretched over the whole view. Each row is one colour (no dither): the software
    # rasteriser fills a row of one repeated texel as a plain colour, much cheaper than sampling.
    top, bottom = SKY_GRADIENTS[k]

    def shade(x, y):
        t = (y - 0.5) / 127.0
        t = t * t * (3 - 2 * t)
        return (lerp(top[0], bottom[0], t), lerp(top[1], bottom[1], t), lerp(top[2], bottom[2], t), 1.0)

    c = Canvas(4, 128)
    c.fill_all(shade)
    return c


def tex_stars():
    # 256x256 tile, one star per 32 px cell at a jittered spot: tiles side by side without seams.
    rng = random.Random(7321)
    cells = {}
    for cy in range(8):
        for cx in range(8):
            r = rng.uniform(0.7, 1.9) if rng.random() < 0.85 else 0.0
            cells[(cx, cy)] = (cx * 32 + rng.uniform(6, 26), cy * 32 + rng.uniform(6, 26), r,
                               rng.uniform(0.45, 1.0), rng.random())

    def shade(x, y):
        sx, sy, r, bright, hue = cells[(int(x) // 32, int(y) // 32)]
        if r <= 0.0:
            return (1.0, 1.0, 1.0, 0.0)
        d = math.hypot(x - sx, y - sy)
        a = clamp(1.0 - d / (r + 0.8)) ** 1.5 * bright
        tint = (lerp(0.80, 1.0, hue), lerp(0.88, 1.0, hue), 1.0)
        return (tint[0], tint[1], tint[2], a)

    c = Canvas(256, 256)
    c.fill_all(shade)
    return c


def tex_hills(seed, width, height, body, rim, amplitude, base):
    # A ridge of whole sine periods across the width, so the layer wraps seamlessly.
    rng = random.Random(seed)
    waves = [(rng.choice([1, 2, 3]) * (k + 1), rng.uniform(0, 2 * math.pi), rng.uniform(0.4, 1.0) / (k + 1))
             for k in range(4)]
    norm = sum(w[2] for w in waves)

    def ridge(x):
        v = sum(a * math.sin(2 * math.pi * f * x / width + p) for f, p, a in waves) / norm
        return height * (base - amplitude * v)

    def shade(x, y):
        top = ridge(x)
        cov = clamp(y - top + 0.5)
        if cov <= 0.0:
            return (body[0], body[1], body[2], 0.0)
        # A lit rim 3 px deep over a flat body: long runs of one texel, which draw as plain fills.
        rim_cov = clamp(top + 3.5 - y)
        col = tuple(lerp(body[c], rim[c], rim_cov) for c in range(3))
        return (col[0], col[1], col[2], cov)

    c = Canvas(width, height)
    c.fill_all(shade)
    return c


def tex_sun():
    # A soft glow with a bright core, 128x128.
    def shade(x, y):
        d = math.hypot(x - 64.0, y - 64.0) / 64.0
        core = clamp((0.42 - d) / 0.04)
        glow = clamp(1.0 - d) ** 2.2 * 0.55
        a = clamp(core + glow)
        return (1.0, lerp(0.80, 0.97, core), lerp(0.62, 0.90, core), a)

    c = Canvas(128, 128)
    c.fill_all(shade)
    return c


def tex_sunburst():
    # Twelve faint rays that fade out from the centre, 256x256; spun slowly behind the sun.
    def shade(x, y):
        dx, dy = x - 128.0, y - 128.0
        d = math.hypot(dx, dy) / 128.0
        ang = math.atan2(dy, dx)
        ray = clamp((math.cos(ang * 12.0) - 0.55) / 0.45)
        a = ray * clamp(1.0 - d) ** 1.4 * 0.22
        return (1.0, 0.90, 0.75, a)

    c = Canvas(256, 256)
    c.fill_all(shade)
    return c


def tex_sparkle():
    # A four-pointed twinkle, 32x32, white for tinting.
    c = Canvas(32, 32)
    c.shade(lambda x, y: (1.0, 1.0, 1.0,
                          clamp(1.0 - (abs(x - 16) * abs(y - 16)) / 6.0 - math.hypot(x - 16, y - 16) / 16.0)),
            samples=2)
    return c


def tex_mist():
    # 128x32 wisps that tile both ways (noise with a period of the tile), scrolled by a material.
    noise = ValueNoise(4242, period=8)

    def shade(x, y):
        n = noise(x / 16.0, y / 16.0) * 0.7 + noise(x / 8.0 + 3.0, y / 8.0) * 0.3
        v = math.sin(math.pi * (y / 32.0))
        return (1.0, 1.0, 1.0, clamp((n - 0.35) * 1.6) * v)

    c = Canvas(128, 32)
    c.fill_all(shade)
    return c


def tex_vignette():
    # 64x36 (the screen's shape): white in the middle, darker toward the corners. The full-screen
    # material multiplies the picture by it.
    def shade(x, y):
        dx, dy = (x - 32.0) / 32.0, (y - 18.0) / 18.0
        d = math.hypot(dx, dy) / math.sqrt(2.0)
        v = 1.0 - 0.45 * smoothstep(0.45, 1.0, d)
        return (v, v, v, 1.0)

    c = Canvas(64, 36)
    c.fill_all(shade)
    return c


# ---------------------------------------------------------------------------
# UI
# ---------------------------------------------------------------------------

def tex_button():
    c = Canvas(64, 64)
    shape = box(32, 32, 31.5, 31.5, 13)
    c.paint(shape, grey(0.80))
    # The darker lip at the bottom makes it read as something to press.
    c.paint(intersect(shape, box(32, 29, 31.5, 28.5, 13)), WHITE)
    return c


def tex_panel():
    c = Canvas(64, 64)
    c.paint(box(32, 32, 31.5, 31.5, 13), WHITE)
    return c


def tex_knob():
    c = Canvas(32, 32)
    c.paint(circle(16, 16, 15.5), grey(0.82))
    c.paint(circle(16, 16, 13.5), WHITE)
    return c


# The colour picker: a hue strip, and the two layers that make any hue's
# saturation/value box (the box's own image is the pure hue; over it white
# fades out to the right and black fades in toward the bottom). Drawn small:
# the picker samples them smoothly.

def hsv_rgb(h, s, v):
    h = (h % 1.0) * 6.0
    k = int(math.floor(h))
    f = h - k
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][k % 6]


def tex_picker_hue():
    c = Canvas(128, 4)
    c.fill_all(lambda x, y: hsv_rgb((x - 0.5) / 127.0, 1.0, 1.0) + (1.0,))
    return c


def tex_picker_saturation():
    c = Canvas(64, 4)
    c.fill_all(lambda x, y: (1.0, 1.0, 1.0, 1.0 - (x - 0.5) / 63.0))
    return c


def tex_picker_value():
    c = Canvas(4, 64, matte=(0.0, 0.0, 0.0))
    c.fill_all(lambda x, y: (0.0, 0.0, 0.0, (y - 0.5) / 63.0))
    return c


# Icons: 64x64, white on transparent, the glyph kept inside a 6 px margin so
# a tinted icon never touches the edge of its button.

def icon_pause():
    return union(box(22, 32, 6.5, 21, 2.5), box(42, 32, 6.5, 21, 2.5))


def icon_play():
    return grow(polygon([(22, 13.5), (50, 32), (22, 50.5)]), 3.0)


def icon_home():
    house = polygon([(32, 6), (59, 30), (52, 30), (52, 56), (12, 56), (12, 30), (5, 30)])
    door = box(32, 48, 6, 9)
    return subtract(grow(house, 1.0), door)


def icon_retry():
    cx, cy, r = 32.0, 33.0, 18.0
    end = math.radians(245)
    ex, ey = cx + r * math.cos(end), cy + r * math.sin(end)
    tx, ty = -math.sin(end), math.cos(end)           # clockwise tangent
    nx, ny = math.cos(end), math.sin(end)            # outward normal
    head = polygon([(ex + nx * 10.5, ey + ny * 10.5),
                    (ex + tx * 12.0, ey + ty * 12.0),
                    (ex - nx * 10.5, ey - ny * 10.5)])
    return union(arc(cx, cy, r, 4.0, -30, 238), grow(head, 0.8))


def _music_note():
    heads = union(rotated(ellipse(19, 47, 7.5, 5.6), 19, 47, -22),
                  rotated(ellipse(43, 41, 7.5, 5.6), 43, 41, -22))
    stems = union(box(24.4, 30, 2.3, 16), box(48.4, 24, 2.3, 16))
    beam = polygon([(22.1, 12), (50.7, 6), (50.7, 14), (22.1, 20)])
    return union(heads, stems, beam)


def icon_music_on():
    return _music_note()


def _slashed(shape):
    slash = capsule(9, 9, 55, 55, 3.2)
    gap = capsule(9, 9, 55, 55, 6.3)
    return union(subtract(shape, gap), slash)


def icon_music_off():
    return _slashed(_music_note())


def _speaker():
    return grow(polygon([(9, 25), (20, 25), (33, 13), (33, 51), (20, 39), (9, 39)]), 1.5)


def icon_sound_on():
    waves = union(arc(33, 32, 10.5, 2.8, -50, 50), arc(33, 32, 20.5, 2.8, -50, 50))
    return union(_speaker(), waves)


def icon_sound_off():
    cross = union(capsule(42, 24, 56, 38, 3.0), capsule(56, 24, 42, 38, 3.0))
    return union(_speaker(), cross)


def icon_shop():
    basket = polygon([(15, 19), (58, 19), (53, 40), (20, 40)])
    slots = union(box(36.5, 26, 16, 1.3), box(36.5, 33, 14, 1.3))
    handle = union(capsule(6, 12, 13, 12, 3.0), capsule(13, 12, 20.5, 46, 3.0),
                   capsule(20.5, 46, 52, 46, 3.0))
    wheels = union(circle(24, 54, 4.6), circle(48, 54, 4.6))
    return union(subtract(grow(basket, 1.0), slots), handle, wheels)


def icon_trophy():
    bowl = union(box(32, 14, 16, 8), intersect(circle(32, 18, 16), half_plane(0, -1, -14)))
    handles = union(arc(16, 20, 8, 2.6, 90, 270), arc(48, 20, 8, 2.6, -90, 90))
    stem = box(32, 42, 3.5, 7)
    base = box(32, 53, 14, 4.5, 2)
    neck = box(32, 48, 8, 1.8, 1)
    return union(grow(bowl, 0.5), handles, stem, neck, base)


def icon_lock():
    shackle = union(arc(32, 26, 12, 3.6, 180, 360), box(20, 30, 3.6, 5), box(44, 30, 3.6, 5))
    body = box(32, 44, 19, 14, 4)
    keyhole = union(circle(32, 41, 4.5), polygon([(29.5, 43), (34.5, 43), (36, 52), (28, 52)]))
    return union(shackle, subtract(body, keyhole))


def icon_palette():
    blob = ellipse(32, 32, 27, 24)
    thumb = circle(43, 44, 5)
    notch = circle(55, 47, 8.5)
    dots = [circle(19, 23, 4.6), circle(31, 15.5, 4.6), circle(44, 19, 4.6), circle(16, 37, 4.6)]
    return subtract(blob, thumb, notch, *dots)


def icon_close():
    return union(capsule(16, 16, 48, 48, 5.0), capsule(48, 16, 16, 48, 5.0))


def icon_video():
    body = box(26, 32, 19, 14, 4.5)
    lens = grow(polygon([(47, 32), (58, 22), (58, 42)]), 1.5)
    play = polygon([(21, 24), (33, 32), (21, 40)])
    return union(subtract(body, grow(play, 1.0)), lens)


def icon_coin():
    disc = circle(32, 32, 26)
    ring = outline(circle(32, 32, 20.5), 1.6)
    star = grow(polygon(star_points(32, 33, 12.5, 5.5)), 0.6)
    return subtract(disc, ring, star)


ICONS = {
    "Icon Pause": icon_pause,
    "Icon Play": icon_play,
    "Icon Home": icon_home,
    "Icon Retry": icon_retry,
    "Icon Music On": icon_music_on,
    "Icon Music Off": icon_music_off,
    "Icon Sound On": icon_sound_on,
    "Icon Sound Off": icon_sound_off,
    "Icon Shop": icon_shop,
    "Icon Trophy": icon_trophy,
    "Icon Lock": icon_lock,
    "Icon Palette": icon_palette,
    "Icon Close": icon_close,
    "Icon Video": icon_video,
    "Icon Coin": icon_coin,
}


# The log console's icons keep their own colours (the console shows them untinted).
def icon_log_info():
    return subtract(circle(32, 32, 26), box(32, 38, 3.5, 11, 1.5), circle(32, 19, 4))


def icon_log_warning():
    tri = grow(polygon([(32, 8), (57, 54), (7, 54)]), 3.0)
    return subtract(tri, box(32, 32, 3.5, 11, 1.5), circle(32, 47, 4))


def icon_log_error():
    disc = circle(32, 32, 26)
    cross = union(capsule(22, 22, 42, 42, 4.0), capsule(42, 22, 22, 42, 4.0))
    return subtract(disc, cross)


def icon_scroll_locked():
    arrow = union(box(32, 22, 4, 12), polygon([(18, 32), (46, 32), (32, 48)]))
    return union(arrow, box(32, 55, 18, 3))


def icon_scroll_unlocked():
    return union(box(32, 28, 4, 16), polygon([(18, 38), (46, 38), (32, 54)]))


CONSOLE_ICONS = {
    "Icon Log Info": (icon_log_info, (0.55, 0.80, 1.0)),
    "Icon Log Warning": (icon_log_warning, (1.0, 0.78, 0.15)),
    "Icon Log Error": (icon_log_error, (0.96, 0.33, 0.28)),
    "Icon Scroll Locked": (icon_scroll_locked, (1.0, 0.78, 0.15)),
    "Icon Scroll Unlocked": (icon_scroll_unlocked, WHITE),
}


def tex_icon(shape_fn, colour=WHITE):
    c = Canvas(64, 64, colour)
    c.paint(shape_fn(), colour)
    return c


def textures():
    """Texture name -> Canvas, in a fixed order."""
    out = {
        "Square": tex_square(),
        "Square Outline": tex_square_outline(),
        "Circle": tex_skin_circle(),
        "Diamond": tex_skin_diamond(),
        "Smiley": tex_skin_smiley(),
        "Robot": tex_skin_robot(),
        "Star": tex_skin_star(),
        "Heart": tex_skin_heart(),
        "Ghost": tex_skin_ghost(),
        "Floor": tex_floor(),
        "Obstacle": tex_obstacle(),
        "EndMarker": tex_end_marker(),
        "Coin": tex_coin(0),
    }
    for k in range(len(COIN_FRAMES)):
        out["Coin_%d" % k] = tex_coin(k)
    out["Fireball"] = tex_fireball(0)
    for k in range(3):
        out["Fireball_%d" % k] = tex_fireball(k)
    out["Particle"] = tex_particle()
    out["White"] = tex_white()
    out["Background"] = tex_background()
    out["Gradient"] = tex_gradient()
    for k in range(len(SKY_GRADIENTS)):
        out["Sky %d" % k] = tex_sky(k)
    out["Stars"] = tex_stars()
    out["Hills"] = tex_hills(881, 1024, 192, (0.060, 0.075, 0.130), (0.200, 0.240, 0.380), 0.22, 0.55)
    out["Hills Far"] = tex_hills(1337, 1024, 192, (0.095, 0.090, 0.180), (0.260, 0.230, 0.420), 0.28, 0.45)
    out["Sun"] = tex_sun()
    out["Sunburst"] = tex_sunburst()
    out["Sparkle"] = tex_sparkle()
    out["Mist"] = tex_mist()
    out["Vignette"] = tex_vignette()
    out["Button"] = tex_button()
    out["Panel"] = tex_panel()
    out["Knob"] = tex_knob()
    out["Picker Hue"] = tex_picker_hue()
    out["Picker Saturation"] = tex_picker_saturation()
    out["Picker Value"] = tex_picker_value()
    for name, fn in ICONS.items():
        out[name] = tex_icon(fn)
    for name, (fn, colour) in CONSOLE_ICONS.items():
        out[name] = tex_icon(fn, colour)
    return out


# ---------------------------------------------------------------------------
# Audio
# ---------------------------------------------------------------------------

SFX_RATE = 44100
MUSIC_RATE = 22050
PEAK = 10.0 ** (-3.0 / 20.0)   # -3 dBFS


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def _blep(t, dt):
    # PolyBLEP: rounds off the pulse and saw steps so high notes do not alias
    # into a hiss.
    if t < dt:
        t /= dt
        return t + t - t * t - 1.0
    if t > 1.0 - dt:
        t = (t - 1.0) / dt
        return t * t + t + t + 1.0
    return 0.0


def pulse_sample(phase, dt, duty):
    v = 1.0 if phase < duty else -1.0
    v += _blep(phase, dt)
    v -= _blep((phase - duty) % 1.0, dt)
    return v


def saw_sample(phase, dt):
    return 2.0 * phase - 1.0 - _blep(phase, dt)


def triangle_sample(phase):
    return 4.0 * abs(phase - 0.5) - 1.0


def normalise(samples, peak=PEAK):
    top = max(abs(s) for s in samples)
    if top == 0.0:
        return [0] * len(samples)
    k = peak * 32767.0 / top
    return [int(round(s * k)) for s in samples]


def wav_bytes(rate, ints):
    data = array("h", ints)
    if sys.byteorder == "big":
        data.byteswap()
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())
    return buf.getvalue()


def fade_edges(samples, rate, fade_in=0.002, fade_out=0.006):
    # Sounds start and end at zero so they never click when cut or mixed.
    n_in = max(1, int(rate * fade_in))
    n_out = max(1, int(rate * fade_out))
    for i in range(min(n_in, len(samples))):
        samples[i] *= i / n_in
    for i in range(min(n_out, len(samples))):
        samples[-1 - i] *= i / n_out
    return samples


class OnePole:
    """One-pole low-pass; cutoff may change every sample."""

    def __init__(self, rate):
        self.rate = rate
        self.y = 0.0

    def __call__(self, x, cutoff):
        a = 1.0 - math.exp(-TAU * cutoff / self.rate)
        self.y += a * (x - self.y)
        return self.y


def sfx_jump():
    rate, dur = SFX_RATE, 0.14
    out, phase = [], 0.0
    for i in range(int(rate * dur)):
        t = i / rate
        f = 320.0 * 2.8 ** (t / dur)
        dt = f / rate
        phase = (phase + dt) % 1.0
        v = 0.6 * pulse_sample(phase, dt, 0.5) + 0.4 * math.sin(TAU * phase)
        env = min(1.0, t / 0.004) * (1.0 - t / dur) ** 1.5
        out.append(v * env)
    return fade_edges(out, rate)


def sfx_land():
    rate, dur = SFX_RATE, 0.18
    rng = random.Random(2002)
    lp = OnePole(rate)
    out, phase = [], 0.0
    for i in range(int(rate * dur)):
        t = i / rate
        f = 45.0 + 95.0 * math.exp(-t / 0.035)
        phase = (phase + f / rate) % 1.0
        body = math.sin(TAU * phase) * math.exp(-t / 0.05)
        scuff = lp(rng.uniform(-1.0, 1.0), 900.0) * math.exp(-t / 0.012) * 1.6
        out.append(body + scuff)
    return fade_edges(out, rate, 0.001)


def sfx_coin():
    rate = SFX_RATE
    notes = [(0.0, 0.09, midi_hz(83), 0.05), (0.07, 0.38, midi_hz(88), 0.12)]   # B5 then E6
    n = int(rate * 0.45)
    out = [0.0] * n
    for start, length, f, tau in notes:
        phase = 0.0
        dt = f / rate
        for i in range(int(rate * length)):
            t = i / rate
            phase = (phase + dt) % 1.0
            v = (0.45 * pulse_sample(phase, dt, 0.5) + 0.45 * math.sin(TAU * phase)
                 + 0.2 * math.sin(TAU * 2 * phase))
            env = min(1.0, t / 0.002) * math.exp(-t / tau) * (1.0 - t / length)
            k = int(rate * start) + i
            if k < n:
                out[k] += v * env
    return fade_edges(out, rate)


def sfx_success():
    rate = SFX_RATE
    notes = [72, 76, 79, 84]   # C5 E5 G5 C6
    step = 0.085
    n = int(rate * 0.72)
    out = [0.0] * n
    for k, note in enumerate(notes):
        f = midi_hz(note)
        dt = f / rate
        last = k == len(notes) - 1
        length = 0.72 - k * step if last else 0.22
        tau = 0.2 if last else 0.07
        phase = 0.0
        for i in range(int(rate * length)):
            t = i / rate
            phase = (phase + dt) % 1.0
            vib = 1.0 + (0.004 * math.sin(TAU * 6.0 * t) if last and t > 0.1 else 0.0)
            v = 0.55 * pulse_sample(phase, dt * vib, 0.25) + 0.45 * triangle_sample(phase)
            env = min(1.0, t / 0.003) * math.exp(-t / tau) * (1.0 - t / length)
            idx = int(rate * k * step) + i
            if idx < n:
                out[idx] += v * env
    return fade_edges(out, rate)


def sfx_failed():
    rate = SFX_RATE
    lp = OnePole(rate)
    parts = [(0.0, 0.16, midi_hz(63), midi_hz(63)), (0.17, 0.33, midi_hz(58), midi_hz(58) * 0.75)]
    n = int(rate * 0.5)
    out = [0.0] * n
    for start, length, f0, f1 in parts:
        phase = 0.0
        for i in range(int(rate * length)):
            t = i / rate
            f = f0 * (f1 / f0) ** (t / length) * (1.0 + 0.012 * math.sin(TAU * 11.0 * t))
            dt = f / rate
            phase = (phase + dt) % 1.0
            v = 0.7 * saw_sample(phase, dt) + 0.3 * pulse_sample(phase, dt, 0.5)
            env = min(1.0, t / 0.004) * (1.0 - t / length) ** 0.7
            idx = int(rate * start) + i
            if idx < n:
                out[idx] += v * env
    out = [lp(s, 2600.0) for s in out]
    return fade_edges(out, rate)


def sfx_death():
    rate, dur = SFX_RATE, 0.6
    rng = random.Random(6606)
    lp1, lp2 = OnePole(rate), OnePole(rate)
    out, phase = [], 0.0
    held, hold_left = 0.0, 0
    for i in range(int(rate * dur)):
        t = i / rate
        # Noise through a closing filter: the crack, then the rumble.
        cutoff = 300.0 + 6500.0 * math.exp(-t / 0.08)
        noise = lp2(lp1(rng.uniform(-1.0, 1.0), cutoff), cutoff)
        # Sample-and-hold noise adds a chiptune crunch that slows as it dies.
        if hold_left <= 0:
            held = rng.uniform(-1.0, 1.0)
            hold_left = int(2 + 60 * t / dur)
        hold_left -= 1
        f = 35.0 + 60.0 * math.exp(-t / 0.09)
        phase = (phase + f / rate) % 1.0
        boom = math.sin(TAU * phase)
        env = min(1.0, t / 0.002) * math.exp(-t / 0.16) * (1.0 - t / dur)
        out.append((1.8 * noise + 0.25 * held * math.exp(-t / 0.1) + 0.55 * boom) * env)
    # Soft saturation: the first crack alone would set the peak and leave the
    # rumble too quiet to feel.
    top = max(abs(v) for v in out)
    out = [math.tanh(2.5 * v / top) for v in out]
    return fade_edges(out, rate, 0.001, 0.01)


def sfx_click():
    rate, dur = SFX_RATE, 0.035
    rng = random.Random(1701)
    out, prev = [], 0.0
    for i in range(int(rate * dur)):
        t = i / rate
        tone = math.sin(TAU * 1900.0 * t) * math.exp(-t / 0.006)
        n = rng.uniform(-1.0, 1.0)
        tick = (n - prev) * math.exp(-t / 0.0015) * 0.5
        prev = n
        out.append(tone + tick)
    return fade_edges(out, rate, 0.0005, 0.004)


SOUNDS = {
    "Jump": sfx_jump,
    "Land": sfx_land,
    "Coin PickUp": sfx_coin,
    "success": sfx_success,
    "failed": sfx_failed,
    "Death": sfx_death,
    "Click": sfx_click,
}


# ---------------------------------------------------------------------------
# Music: short chiptune loops. Every voice is rendered into a buffer exactly
# one loop long and anything that rings past the end is wrapped onto the
# start, so the last bar flows into the first without a seam.
# ---------------------------------------------------------------------------

MINOR = [0, 2, 3, 5, 7, 8, 10]
MAJOR = [0, 2, 4, 5, 7, 9, 11]
DORIAN = [0, 2, 3, 5, 7, 9, 10]

TRACKS = [
    {
        "title": "Track 1",
        "info": "Driving A-minor chiptune at 140 BPM with a pulse lead; the default run theme.",
        "seed": 101, "step": 2362, "root": 57, "scale": MINOR,
        "chords": [0, 5, 2, 6] * 4,                     # Am F C G
        "form": "-ABA", "duty": 0.25, "bass": "octaves", "drums": "four",
    },
    {
        "title": "Track 2",
        "info": "Bright C-major chiptune at 150 BPM with a thin pulse lead and busy drums.",
        "seed": 202, "step": 2205, "root": 48, "scale": MAJOR,
        "chords": [0, 4, 5, 3] * 4,                     # C G Am F
        "form": "AB-B", "duty": 0.125, "bass": "drive", "drums": "rock",
    },
    {
        "title": "Track 3",
        "info": "Laid-back D-dorian chiptune at 120 BPM on a half-time beat.",
        "seed": 303, "step": 2756, "root": 50, "scale": DORIAN,
        "chords": [0, 3, 0, 6, 4, 3, 2, 4, 0, 3, 2, 6],  # Dm G Dm C | Am G F Am | Dm G F C
        "form": "ABA", "duty": 0.5, "bass": "walk", "drums": "half",
    },
]

STEPS_PER_BAR = 16

RHYTHMS = [
    [(0, 2), (2, 2), (4, 4), (8, 2), (10, 2), (12, 4)],
    [(0, 3), (3, 3), (6, 2), (8, 4), (12, 2), (14, 2)],
    [(0, 4), (4, 2), (6, 2), (8, 6), (14, 2)],
    [(0, 2), (2, 1), (3, 1), (4, 2), (6, 2), (8, 2), (10, 2), (12, 2), (14, 2)],
    [(0, 2), (2, 2), (4, 2), (6, 2), (8, 3), (11, 3), (14, 2)],
]
CADENCE = [(0, 6), (6, 2), (8, 8)]


def degree_note(track, degree, base):
    scale = track["scale"]
    return base + 12 * (degree // 7) + scale[degree % 7]


def compose_phrase(track, letter, chords):
    """Four bars of lead melody as (bar, step, length, scale degree)."""
    rng = random.Random("%d:%s:%s" % (track["seed"], letter, ",".join(map(str, chords))))
    motif = [rng.randrange(len(RHYTHMS)) for _ in range(2)]
    bar_rhythms = [RHYTHMS[motif[0]], RHYTHMS[motif[1]], RHYTHMS[motif[0]], CADENCE]
    lo, hi = 2, 12
    prev = chords[0] + 7
    notes = []
    for bar in range(4):
        tones = [chords[bar] + o for o in (0, 2, 4, 7, 9, 11, 14)]
        tones = [t for t in tones if lo <= t <= hi]
        rhythm = bar_rhythms[bar]
        for k, (step, length) in enumerate(rhythm):
            final = bar == 3 and k == len(rhythm) - 1
            if final:
                roots = [t for t in (chords[bar], chords[bar] + 7) if lo <= t <= hi]
                deg = min(roots, key=lambda t: abs(t - prev))
            elif step % 8 == 0:
                # Strong beats land on the chord, but not on a third repeat of a note.
                repeated = len(notes) >= 2 and notes[-1][3] == notes[-2][3] == prev
                near = sorted((t for t in tones if not (repeated and t == prev)),
                              key=lambda t: abs(t - prev))[:2]
                deg = rng.choice(near)
            else:
                move = rng.choice([-2, -1, -1, 1, 1, 2])
                if not lo <= prev + move <= hi:
                    move = -move   # turn back at the edge of the range instead of sticking to it
                deg = prev + move
            if not final and step % 8 != 0 and rng.random() < 0.08:
                continue   # a rest now and then lets the line breathe
            notes.append((bar, step, length, deg))
            prev = deg
    return notes


class Loop:
    def __init__(self, length):
        self.length = length
        self.buf = [0.0] * length

    def add(self, start, values, gain):
        n = self.length
        buf = self.buf
        for i, v in enumerate(values):
            buf[(start + i) % n] += v * gain


def voice_pulse(freq, samples, release, duty, rate, vibrato):
    out = []
    phase = 0.0
    base_dt = freq / rate
    total = samples + release
    for i in range(total):
        t = i / rate
        dt = base_dt
        if vibrato and t > 0.14:
            dt *= 1.0 + 0.006 * math.sin(TAU * 5.5 * (t - 0.14))
        phase = (phase + dt) % 1.0
        if i < samples:
            env = min(1.0, t / 0.004) * (0.7 + 0.3 * math.exp(-t / 0.06))
        else:
            env = 0.7 * (1.0 - (i - samples) / release)
        out.append(pulse_sample(phase, dt, duty) * env)
    return out


def voice_triangle(freq, samples, rate):
    out = []
    phase = 0.0
    dt = freq / rate
    release = int(rate * 0.02)
    for i in range(samples + release):
        t = i / rate
        phase = (phase + dt) % 1.0
        if i < samples:
            env = min(1.0, t / 0.002) * (0.75 + 0.25 * math.exp(-t / 0.05))
        else:
            env = 0.75 * (1.0 - (i - samples) / release)
        out.append(triangle_sample(phase) * env)
    return out


def drum_kick(rate):
    out, phase = [], 0.0
    for i in range(int(rate * 0.22)):
        t = i / rate
        phase = (phase + (50.0 + 110.0 * math.exp(-t / 0.025)) / rate) % 1.0
        out.append(math.sin(TAU * phase) * math.exp(-t / 0.09))
    return out


def drum_snare(rate, rng):
    out, phase = [], 0.0
    for i in range(int(rate * 0.18)):
        t = i / rate
        phase = (phase + 185.0 / rate) % 1.0
        out.append(rng.uniform(-1, 1) * math.exp(-t / 0.05) * 0.8
                   + math.sin(TAU * phase) * math.exp(-t / 0.04) * 0.5)
    return out


def drum_hat(rate, rng, length):
    out, prev = [], 0.0
    for i in range(int(rate * length)):
        t = i / rate
        n = rng.uniform(-1, 1)
        out.append((n - prev) * 0.5 * math.exp(-t / (length / 3.0)))
        prev = n
    return out


DRUMS = {
    #         kick steps              snare steps   hat steps
    "four": ([0, 4, 8, 12],           [4, 12],      [2, 6, 10, 14]),
    "rock": ([0, 6, 8, 11],           [4, 12],      [0, 2, 4, 6, 8, 10, 12, 14]),
    "half": ([0, 10],                 [8],          [0, 2, 4, 6, 8, 10, 12, 14]),
}


def render_track(track):
    rate, step = MUSIC_RATE, track["step"]
    chords = track["chords"]
    bars = len(chords)
    total = bars * STEPS_PER_BAR * step
    rng = random.Random(track["seed"] * 7 + 1)
    lead_base = track["root"] + 12
    lead, bass, arp, drums = Loop(total), Loop(total), Loop(total), Loop(total)

    # Lead, phrase by phrase; "-" leaves four bars to bass, arpeggio and drums.
    for p, letter in enumerate(track["form"]):
        if letter == "-":
            continue
        phrase_chords = chords[p * 4:(p + 1) * 4]
        for bar, s, length, deg in compose_phrase(track, letter, phrase_chords):
            start = ((p * 4 + bar) * STEPS_PER_BAR + s) * step
            n = length * step - int(step * 0.15)
            freq = midi_hz(degree_note(track, deg, lead_base))
            lead.add(start, voice_pulse(freq, n, int(rate * 0.04), track["duty"], rate,
                                        vibrato=length >= 4), 1.0)

    # Echo on the lead, wrapped like everything else, for a roomier chip sound.
    delay = 3 * step
    dry = lead.buf
    wet = [dry[i] + 0.32 * dry[(i - delay) % total] + 0.1 * dry[(i - 2 * delay) % total]
           for i in range(total)]
    lead.buf = wet

    kick = drum_kick(rate)
    snare = drum_snare(rate, rng)
    hat_short = drum_hat(rate, rng, 0.04)
    hat_long = drum_hat(rate, rng, 0.12)
    kicks, snares, hats = DRUMS[track["drums"]]
    arp_shape = [0, 2, 4, 7]
    arp_cache = {}
    for bar, chord in enumerate(chords):
        bar_start = bar * STEPS_PER_BAR * step
        root_note = degree_note(track, chord, track["root"] - 12)
        fifth_note = degree_note(track, chord + 4, track["root"] - 12)
        style = track["bass"]
        if style == "octaves":
            for k in range(8):
                note = root_note + (12 if k % 2 else 0)
                bass.add(bar_start + 2 * k * step, voice_triangle(midi_hz(note), int(step * 1.7), rate), 1.0)
        elif style == "drive":
            for k in range(8):
                note = fifth_note if k == 7 else root_note
                bass.add(bar_start + 2 * k * step, voice_triangle(midi_hz(note), int(step * 1.4), rate), 1.0)
        else:
            for k, note in enumerate([root_note, fifth_note, root_note + 12, fifth_note]):
                bass.add(bar_start + 4 * k * step, voice_triangle(midi_hz(note), int(step * 3.3), rate), 1.0)

        for s in range(STEPS_PER_BAR):
            deg = chord + arp_shape[s % len(arp_shape)]
            note = degree_note(track, deg, track["root"] + 12)
            if note not in arp_cache:
                arp_cache[note] = voice_pulse(midi_hz(note), int(step * 0.6), int(rate * 0.01), 0.5, rate, False)
            arp.add(bar_start + s * step, arp_cache[note], 1.0)

        for s in kicks:
            drums.add(bar_start + s * step, kick, 1.0)
        for s in snares:
            drums.add(bar_start + s * step, snare, 0.55)
        for s in hats:
            drums.add(bar_start + s * step, hat_long if s % 8 == 6 else hat_short, 0.3)
        # A snare fill at the end of every fourth bar marks the phrase.
        if bar % 4 == 3:
            for s in (13, 14, 15):
                drums.add(bar_start + s * step, snare, 0.35)

    lead_gain = 0.20 if track["duty"] == 0.5 else 0.26
    mix = [lead_gain * a + 0.34 * b + 0.09 * c + 0.5 * d
           for a, b, c, d in zip(lead.buf, bass.buf, arp.buf, drums.buf)]
    return normalise(mix)


MP3_BITRATES = {1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
                2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
MP3_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}
LAME_ENCODER_DELAY = 576   # samples LAME puts before the audio; decoders add their own 529
DECODER_DELAY = 529


def _mp3_frame(data, pos):
    """(length, samples per frame, side-info bytes) of the Layer III frame at pos, or None."""
    if pos + 4 > len(data) or data[pos] != 0xFF or (data[pos + 1] & 0xE0) != 0xE0:
        return None
    version = (data[pos + 1] >> 3) & 3          # 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    layer = (data[pos + 1] >> 1) & 3
    bitrate_idx = data[pos + 2] >> 4
    rate_idx = (data[pos + 2] >> 2) & 3
    if version == 1 or layer != 1 or bitrate_idx in (0, 15) or rate_idx == 3:
        return None
    mpeg1 = version == 3
    bitrate = MP3_BITRATES[1 if mpeg1 else 2][bitrate_idx] * 1000
    rate = MP3_RATES[version][rate_idx]
    padding = (data[pos + 2] >> 1) & 1
    mono = (data[pos + 3] >> 6) == 3
    length = (144 if mpeg1 else 72) * bitrate // rate + padding
    side = (17 if mono else 32) if mpeg1 else (9 if mono else 17)
    return length, (1152 if mpeg1 else 576), side


def _crc16(data, crc=0):
    # CRC-16/ARC, the checksum the LAME info tag uses.
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def add_gapless_tag(mp3, sample_count):
    """Prepends a Xing "Info" frame with a LAME tag giving the encoder delay and
    padding, so decoders (mpg123, hence SDL_mixer) trim them and the loop has
    no gap. sox's MP3 writer leaves this frame out. Returns the input unchanged
    if the stream is not the plain Layer III it should be."""
    frames, pos = 0, 0
    first = _mp3_frame(mp3, 0)
    while pos < len(mp3):
        info = _mp3_frame(mp3, pos)
        if info is None:
            return mp3
        pos += info[0]
        frames += 1
    length, frame_samples, side = first
    padding = frames * frame_samples - LAME_ENCODER_DELAY - sample_count
    if padding < 0 or padding > 0xFFF:
        return mp3

    header = bytearray(mp3[:4])
    header[1] |= 0x01           # no CRC on the tag frame
    header[2] &= ~0x02          # no padding byte: the frame length is the table value
    tag_length = length - ((mp3[2] >> 1) & 1)
    xing = bytearray()
    xing += b"Info" + struct.pack(">I", 0x0F)                      # frames, bytes, TOC, quality
    xing += struct.pack(">II", frames, len(mp3) + tag_length)          # audio frames only
    xing += bytes(min(255, (k * 256) // 100) for k in range(100))  # constant bitrate: linear TOC
    xing += struct.pack(">I", 0)
    lame = bytearray(b"LAME3.100")
    lame += bytes([0x00, 0x00])                                    # tag revision 0 / CBR, lowpass unknown
    lame += bytes(8)                                               # no replay gain
    lame += bytes([0x00, 64])                                      # flags, bitrate
    lame += bytes([LAME_ENCODER_DELAY >> 4, ((LAME_ENCODER_DELAY & 0xF) << 4) | (padding >> 8), padding & 0xFF])
    lame += bytes(4)                                               # misc, gain, preset/surround
    lame += struct.pack(">I", len(mp3) + tag_length)               # music length, tag frame included
    lame += struct.pack(">H", _crc16(mp3))                         # music CRC
    frame = bytearray(header) + bytes(side) + xing + lame
    frame += struct.pack(">H", _crc16(frame))                      # tag CRC over everything before it
    frame += bytes(tag_length - len(frame))
    return bytes(frame) + mp3


def sox_to_mp3(wav_data, sample_count):
    """Returns MP3 bytes, or None when sox cannot write MP3 here."""
    if shutil.which("sox") is None:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = Path(tmp) / "in.wav", Path(tmp) / "out.mp3"
        src.write_bytes(wav_data)
        # -R: repeatable (fixed seeds, no timestamps); -D: no dither, the
        # input is already 16-bit. 64 kbit/s is plenty for 22 kHz mono chip.
        cmd = ["sox", "-R", "-D", str(src), "-C", "64", str(dst)]
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0 or not dst.exists():
            return None
        return add_gapless_tag(dst.read_bytes(), sample_count)


# ---------------------------------------------------------------------------
# Fonts
# ---------------------------------------------------------------------------

FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")
FONT_COPYRIGHT = Path("/usr/share/doc/fonts-dejavu-core/copyright")
FONTS = ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"]


def font_outputs():
    """Copied from Debian's fonts-dejavu-core when present; else the committed copies stay."""
    out = {}
    for name in FONTS:
        src = FONT_DIR / name
        if src.exists():
            out["Fonts/" + name] = src.read_bytes()
    if FONT_COPYRIGHT.exists() and out:
        header = ("DejaVuSans.ttf and DejaVuSans-Bold.ttf are the DejaVu fonts as shipped by\n"
                  "Debian's fonts-dejavu-core package. Their licence follows, copied from that\n"
                  "package's copyright file.\n\n")
        out["Fonts/LICENSE-DejaVu.txt"] = (header + FONT_COPYRIGHT.read_text(encoding="utf-8")).encode("utf-8")
    return out


# ---------------------------------------------------------------------------
# Driver
# ---------------------------------------------------------------------------

def build_outputs(log):
    """Relative path under resources/ -> file bytes."""
    out = {}
    log("drawing textures")
    for name, canvas in textures().items():
        out["Sprites/%s.png" % name] = canvas.png()

    log("synthesising sound effects")
    for name, fn in SOUNDS.items():
        out["Sounds/FX/%s.wav" % name] = wav_bytes(SFX_RATE, normalise(fn()))

    log("composing music")
    listing = []
    for track in TRACKS:
        pcm = render_track(track)
        wav_data = wav_bytes(MUSIC_RATE, pcm)
        mp3 = sox_to_mp3(wav_data, len(pcm))
        file_name = track["title"] + (".mp3" if mp3 else ".wav")
        out["Sounds/Music/" + file_name] = mp3 if mp3 else wav_data
        listing.append({"title": track["title"], "artist": "Invertia",
                        "info": track["info"], "file": file_name})
    out["Sounds/Music/tracks.json"] = (json.dumps(listing, indent=2, ensure_ascii=False) + "\n").encode("utf-8")

    out.update(font_outputs())
    return out


def stale_music(outputs):
    """The other format's copy of a track, left from a run on a machine with(out) MP3."""
    stale = []
    for track in TRACKS:
        for ext in (".mp3", ".wav"):
            rel = "Sounds/Music/" + track["title"] + ext
            if rel not in outputs and (RESOURCES / rel).exists():
                stale.append(rel)
    return stale


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in resources/ instead of writing them")
    args = parser.parse_args()
    log = lambda msg: print("generate: " + msg, file=sys.stderr)

    outputs = build_outputs(log)
    if args.check:
        bad = [rel for rel, data in outputs.items()
               if not (RESOURCES / rel).exists() or (RESOURCES / rel).read_bytes() != data]
        bad += stale_music(outputs)
        for rel in bad:
            print("out of date: resources/" + rel)
        return 1 if bad else 0

    for rel, data in outputs.items():
        path = RESOURCES / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.exists() or path.read_bytes() != data:
            path.write_bytes(data)
    for rel in stale_music(outputs):
        (RESOURCES / rel).unlink()
        log("removed resources/" + rel)
    for rel in sorted(outputs):
        print("%9d  resources/%s" % (len(outputs[rel]), rel))
    return 0


if __name__ == "__main__":
    sys.exit(main())
