#!/usr/bin/env python3
"""Draws the six built-in zone maps and writes them as zone texts.

A drafting aid for map authors: the committed texts are the game's data, and the build never
runs this. Shapes are carved with a seeded random source, so the output is the same every run.
"""
import math
import os
import random
import sys

SOLID = set("~#^fI")
FLOORS = set(".,_plx*i")


def walkable(ch):
    if ch in SOLID:
        return False
    return ch in FLOORS or ch in "123456789" or ch.isalpha()


class Grid:
    def __init__(self, w, h, fill, seed):
        self.w, self.h = w, h
        self.c = [[fill] * w for _ in range(h)]
        self.rng = random.Random(seed)
        self.markers = []  # (letter, col, row)

    def inside(self, x, y, margin=0):
        return margin <= x < self.w - margin and margin <= y < self.h - margin

    def get(self, x, y):
        return self.c[y][x] if self.inside(x, y) else "#"

    def set(self, x, y, ch, margin=1):
        if self.inside(x, y, margin):
            self.c[y][x] = ch

    def rect(self, x0, y0, x1, y1, ch, only=None, margin=1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if only is None or self.get(x, y) in only:
                    self.set(x, y, ch, margin)

    def wobble(self):
        phases = [(k, self.rng.uniform(0, 2 * math.pi), self.rng.uniform(0.03, 0.11))
                  for k in range(2, 6)]
        return lambda t: 1 + sum(a * math.sin(k * t + p) for k, p, a in phases)

    def blob(self, cx, cy, rx, ry, ch, only=None, noisy=True, margin=1):
        f = self.wobble() if noisy else (lambda t: 1)
        for y in range(int(cy - ry * 1.5) - 1, int(cy + ry * 1.5) + 2):
            for x in range(int(cx - rx * 1.5) - 1, int(cx + rx * 1.5) + 2):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= f(math.atan2(dy, dx)) ** 2:
                    if only is None or self.get(x, y) in only:
                        self.set(x, y, ch, margin)

    def path(self, points, width, ch, only=None, jitter=0.0, margin=1):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            n = max(1, int(math.hypot(bx - ax, by - ay) * 4))
            for i in range(n + 1):
                t = i / n
                px, py = ax + (bx - ax) * t, ay + (by - ay) * t
                r = width / 2 + (self.rng.uniform(-jitter, jitter) if jitter else 0)
                for y in range(int(py - r) - 1, int(py + r) + 2):
                    for x in range(int(px - r) - 1, int(px + r) + 2):
                        if abs(x + 0.5 - px) <= r and abs(y + 0.5 - py) <= r:
                            if only is None or self.get(x, y) in only:
                                self.set(x, y, ch, margin)

    def neighbours(self, x, y):
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)):
            nx, ny = x + dx, y + dy
            if not self.inside(nx, ny) or not walkable(self.c[ny][nx]):
                continue
            if dx and dy and (not walkable(self.c[y][nx]) or not walkable(self.c[ny][x])):
                continue
            yield nx, ny

    def reach(self, start):
        seen = {start}
        todo = [start]
        while todo:
            x, y = todo.pop()
            for n in self.neighbours(x, y):
                if n not in seen:
                    seen.add(n)
                    todo.append(n)
        return seen

    def fill_unreached(self, start, wall):
        seen = self.reach(start)
        for y in range(self.h):
            for x in range(self.w):
                if walkable(self.c[y][x]) and (x, y) not in seen and self.c[y][x] not in "123456789":
                    self.c[y][x] = wall

    def pillars(self, region, count, ch, on):
        """Single solid tiles whose eight neighbours are open, so no route can be cut."""
        x0, y0, x1, y1 = region
        placed, tries = 0, 0
        while placed < count and tries < 4000:
            tries += 1
            x, y = self.rng.randint(x0, x1), self.rng.randint(y0, y1)
            if self.c[y][x] not in on:
                continue
            ring = [self.get(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy]
            if all(ch2 in on for ch2 in ring):
                self.c[y][x] = ch
                placed += 1
        return placed

    def mark(self, letter, x, y, keep_from=()):
        """Places a marker on the nearest open floor tile to (x, y)."""
        best = None
        for yy in range(self.h):
            for xx in range(self.w):
                ch = self.c[yy][xx]
                if ch not in FLOORS:
                    continue
                if any(abs(xx - a) + abs(yy - b) < 5 for a, b in keep_from):
                    continue
                d = (xx - x) ** 2 + (yy - y) ** 2
                if best is None or d < best[0]:
                    best = (d, xx, yy)
        _, bx, by = best
        if (bx, by) != (x, y):
            print(f"  {letter} moved from ({x},{y}) to ({bx},{by})", file=sys.stderr)
        self.c[by][bx] = letter
        self.markers.append((letter, bx, by))

    def text(self):
        return "\n".join("".join(r) for r in self.c) + "\n"


def border(g, ch):
    for x in range(g.w):
        g.c[0][x] = g.c[g.h - 1][x] = ch
    for y in range(g.h):
        g.c[y][0] = g.c[y][g.w - 1] = ch


def town():
    g = Grid(40, 19, ".", 1)
    border(g, "#")
    g.rect(1, 1, 38, 1, "^")
    g.rect(1, 17, 38, 17, "^")
    g.rect(1, 1, 1, 17, "^")
    g.rect(38, 1, 38, 17, "^")
    for x, y in [(2, 2), (3, 2), (2, 3), (2, 15), (2, 16), (3, 16), (4, 16), (37, 2), (36, 2),
                 (37, 15), (37, 16), (36, 16), (16, 2), (17, 2), (29, 16), (30, 16), (9, 16),
                 (10, 16), (10, 15), (37, 10), (37, 11)]:
        g.set(x, y, "^")
    g.blob(6.5, 4.6, 3.6, 2.2, "~", noisy=False)
    g.rect(11, 2, 14, 4, "#")
    g.rect(22, 2, 26, 4, "#")
    g.rect(32, 2, 36, 3, "#")
    g.rect(4, 11, 8, 13, "#")
    g.rect(11, 11, 15, 13, "#")
    g.rect(24, 11, 28, 13, "#")
    g.rect(31, 11, 35, 13, "#")
    g.rect(8, 7, 38, 8, ",")
    g.rect(19, 3, 20, 16, ",", only=".")
    g.rect(5, 7, 8, 9, ",")
    g.rect(13, 14, 13, 14, ",")
    g.set(39, 7, "1", 0)
    g.set(39, 8, "1", 0)
    g.fill_unreached((38, 7), "^")
    g.mark("K", 34, 5)
    g.mark("C", 22, 10)
    g.mark("S", 16, 10)
    g.mark("S", 23, 5)
    header = ["name: Town", "levels: safe", "safe: yes", "exits: 1 -> overworld 1",
              "npc: C = Captain Mara"]
    return g, header


def overworld():
    g = Grid(84, 46, ".", 2)
    border(g, "^")
    # Ragged woods along the edges.
    for side in range(4):
        f = g.wobble()
        n = g.w if side < 2 else g.h
        for i in range(n):
            depth = int(1.5 + 1.6 * (f(i / n * 2 * math.pi * 2) - 1) * 8)
            for d in range(max(0, depth)):
                x, y = [(i, d), (i, g.h - 1 - d), (d, i), (g.w - 1 - d, i)][side]
                g.set(x, y, "^", 0)
    for cx, cy, rx, ry in [(14, 7, 7, 3.5), (41, 5, 8, 2.5), (51, 37, 6, 3.5), (79, 22, 4, 6),
                           (9, 41, 7, 3), (30, 41, 5, 2.5), (60, 28, 3, 2.5), (23, 10, 2.5, 2),
                           (74, 27, 2.5, 2)]:
        g.blob(cx, cy, rx, ry, "^")
    g.blob(36, 30, 9, 5.5, "~")
    g.blob(45, 33, 3, 2, "~")
    g.blob(13, 31, 4.5, 3, "p")
    # Rock around the two cave mouths.
    g.blob(68, 5.5, 6.5, 4.2, "#", margin=0)
    g.rect(66, 7, 70, 9, "#")
    g.blob(72, 34.5, 5.5, 3.2, "#")
    g.rect(70, 35, 74, 37, "#")
    road = [(1, 22), (24, 22), (31, 20), (46, 20), (56, 18)]
    g.path(road, 2, ",")
    g.path([(56, 18), (63, 14), (68, 12), (68.5, 11)], 2, ",")
    g.path([(56, 18), (60, 26), (62, 35), (64, 40), (72.5, 40), (72.5, 39.5)], 2, ",")
    g.rect(1, 21, 2, 22, ",")
    # The cave mouths open to the south, out of solid rock.
    g.rect(66, 7, 70, 9, "#")
    g.rect(70, 35, 74, 37, "#")
    g.set(68, 9, "2")
    g.set(72, 37, "3")
    g.set(68, 10, ",")
    g.set(72, 38, ",")
    g.set(0, 21, "1", 0)
    g.set(0, 22, "1", 0)
    g.fill_unreached((1, 21), "^")
    away = [(1, 21), (68, 10), (72, 38)]
    g.mark("R", 49, 22)
    for x, y in [(8, 15), (12, 18), (6, 27), (14, 25), (18, 14), (21, 27), (20, 32), (9, 36),
                 (26, 16), (28, 24), (16, 37), (24, 36), (5, 32), (31, 13)]:
        g.mark("m", x, y, away)
    for x, y in [(33, 11), (38, 15), (44, 10), (49, 14), (54, 9), (58, 13), (47, 25), (53, 27),
                 (60, 21), (41, 24)]:
        g.mark("w", x, y, away)
    for x, y in [(76, 13), (79, 31), (66, 27), (77, 42), (58, 42)]:
        g.mark("b", x, y, away)
    header = ["name: Greenfields", "levels: 1-8", "min_level: 1",
              "exits: 1 -> town 1, 2 -> wolf_den 1, 3 -> troll_cave 1", "npc: R = Ranger Rowan"]
    return g, header


def wolf_den():
    g = Grid(48, 31, "#", 3)
    c = "_"
    g.path([(24, 28.5), (24, 22)], 3, c, jitter=0.4)
    g.blob(24, 18, 9, 5, c)
    g.blob(9, 19, 6, 5, c)
    g.path([(15, 18.5), (18, 18)], 3, c, jitter=0.3)
    g.blob(39, 20, 6, 5, c)
    g.path([(33, 19), (36, 20)], 3, c, jitter=0.3)
    g.blob(24, 6, 11, 4, c)
    g.path([(24, 13), (24, 9)], 3, c, jitter=0.3)
    g.blob(7, 6, 4, 3, c)
    g.path([(13, 6), (9, 6)], 2, c)
    g.path([(8, 14), (8, 9)], 2, c)
    g.blob(40, 7, 5, 3, c)
    g.path([(34, 7), (37, 7)], 2, c)
    g.path([(40, 10), (40, 15)], 2, c, jitter=0.3)
    g.set(23, 29, "1", 0)
    g.set(24, 29, "1", 0)
    g.rect(23, 28, 24, 28, c)
    g.fill_unreached((23, 28), "#")
    g.blob(24, 6, 6.5, 2.2, "p", only=c, noisy=False)
    g.blob(9, 20, 3, 2.5, "x", only=c)
    g.blob(40, 21, 2.5, 2, "x", only=c)
    g.pillars((15, 3, 34, 10), 6, "f", set("p_"))
    g.pillars((4, 15, 14, 23), 2, "f", set("_x"))
    g.pillars((20, 14, 30, 21), 3, "f", set("_"))
    g.pillars((34, 16, 44, 24), 2, "f", set("_x"))
    away = [(23, 28)]
    g.mark("H", 5, 5)
    for x, y in [(7, 17), (10, 22), (12, 17), (5, 21)]:
        g.mark("w", x, y, away)
    for x, y in [(37, 18), (41, 23), (43, 18), (41, 6)]:
        g.mark("b", x, y, away)
    for x, y in [(17, 5), (21, 8), (26, 4), (30, 6), (28, 8), (22, 4), (33, 8)]:
        g.mark("g", x, y, away)
    header = ["name: Wolf Den", "levels: 5-10", "min_level: 5", "exits: 1 -> overworld 2",
              "find: H = Rowan's Lost Horn"]
    return g, header


def troll_cave():
    g = Grid(60, 37, "#", 4)
    c = "_"
    g.path([(8, 33.5), (8, 29)], 3, c, jitter=0.3)
    g.blob(10, 26, 6, 3.5, c)
    g.path([(8, 23), (7, 17)], 3, c, jitter=0.4)
    g.blob(11, 12, 7, 5, c)
    g.path([(5, 9), (4, 5)], 2, c)
    g.blob(7, 3.5, 4, 2, c)
    g.path([(17, 11), (23, 9)], 3, c, jitter=0.4)
    g.blob(29, 10, 6, 4, c)
    g.path([(15, 26), (24, 27)], 3, c, jitter=0.4)
    g.blob(31, 27, 7, 4.5, c)
    g.path([(30, 14), (30, 23)], 3, c, jitter=0.4)
    g.path([(35, 11), (40, 9)], 3, c, jitter=0.3)
    g.blob(47, 8, 9, 5.5, c)
    g.rect(46, 2, 49, 2, c)
    g.path([(38, 27), (45, 27)], 2, c, jitter=0.3)
    g.blob(50, 27, 5, 4, c)
    g.path([(52, 23), (52, 13)], 3, c, jitter=0.4)
    g.set(7, 34, "1", 0)
    g.set(8, 34, "1", 0)
    g.set(47, 1, "2", 0)
    g.set(48, 1, "2", 0)
    g.rect(7, 33, 8, 33, c)
    g.fill_unreached((7, 33), "#")
    g.path([(5, 9), (4, 5), (7, 3.5)], 1, "x", only=c)
    g.blob(30, 28, 3, 2, "x", only=c)
    g.blob(47, 9, 4, 2.5, "x", only=c)
    g.pillars((4, 8, 17, 16), 4, "f", set(c))
    g.pillars((23, 7, 35, 13), 3, "f", set(c))
    g.pillars((25, 23, 38, 31), 3, "f", set("_x"))
    g.pillars((39, 4, 55, 13), 4, "f", set(c))
    g.pillars((46, 24, 54, 30), 2, "f", set(c))
    away = [(7, 33), (47, 2)]
    g.mark("L", 6, 3)
    g.mark("T", 47, 8)
    for x, y in [(7, 11), (12, 9), (15, 14), (10, 15), (26, 9), (30, 12), (33, 8), (28, 7)]:
        g.mark("v", x, y, away)
    for x, y in [(28, 26), (34, 29), (33, 25), (50, 28)]:
        g.mark("b", x, y, away)
    for x, y in [(12, 25), (14, 27)]:
        g.mark("g", x, y, away)
    header = ["name: Troll Cave", "levels: 10-15", "min_level: 10",
              "exits: 1 -> overworld 3, 2 -> crypt 1", "find: L = Miner's Lantern"]
    return g, header


def crypt():
    g = Grid(52, 38, "#", 5)
    c, l = "_", "l"
    g.rect(22, 27, 29, 34, l)
    g.rect(24, 18, 27, 26, l)
    g.rect(17, 10, 34, 17, l)
    g.rect(35, 13, 39, 14, l)
    g.rect(40, 4, 48, 11, l)
    g.rect(43, 12, 44, 17, l)
    g.blob(44, 23, 5, 6, c)
    g.path([(21, 30.5), (13, 30.5)], 2, l)
    g.blob(10, 29, 5.5, 4, c)
    g.blob(10, 14, 7, 7, c)
    g.rect(3, 14, 4, 15, c)
    g.rect(14, 13, 17, 14, l)
    g.rect(25, 4, 26, 9, l)
    g.rect(18, 2, 33, 4, l)
    g.path([(34, 3), (40, 5)], 2, l)
    g.path([(10, 21), (10, 25)], 2, c, jitter=0.3)
    g.set(25, 35, "1", 0)
    g.set(26, 35, "1", 0)
    g.set(2, 14, "2", 0)
    g.set(2, 15, "2", 0)
    g.set(2, 13, "#")
    g.fill_unreached((25, 34), "#")
    g.blob(10, 15, 4, 3, "x", only=c)
    g.blob(44, 25, 2.5, 2, "x", only=c)
    g.blob(10, 30, 2, 1.5, "x", only=c)
    # Where the floor has caved in, the old halls show bare rock.
    g.blob(31.5, 3, 2.5, 1.7, c, only=l, noisy=False)
    g.blob(47.5, 5.5, 1.3, 1.8, c, only=l, noisy=False)
    # Sarcophagi in rows down the great hall, and a few in the chapel.
    for x in (20, 23, 28, 31):
        for y in (12, 15):
            g.c[y][x] = "f"
    for x, y in [(42, 6), (46, 6), (42, 9), (46, 9)]:
        g.c[y][x] = "f"
    g.pillars((4, 8, 16, 20), 4, "f", set("_x"))
    g.pillars((40, 18, 48, 28), 2, "f", set("_x"))
    away = [(25, 34), (3, 14)]
    g.mark("J", 44, 5)
    g.mark("D", 9, 14)
    for x, y in [(19, 11), (25, 13), (32, 16), (26, 22), (8, 28), (12, 31), (6, 30), (23, 28),
                 (29, 30), (37, 13)]:
        g.mark("k", x, y, away)
    for x, y in [(42, 20), (46, 24), (41, 26), (45, 28), (20, 3), (29, 3), (24, 2), (47, 10)]:
        g.mark("r", x, y, away)
    header = ["name: Sunken Crypt", "levels: 15-25", "min_level: 15", "after_boss: troll",
              "exits: 1 -> troll_cave 2, 2 -> frost_caverns 1", "find: J = Old Priest's Journal"]
    return g, header


def frost_caverns():
    g = Grid(52, 40, "I", 6)
    s = "*"
    g.path([(25.5, 37.5), (25.5, 35)], 2, s)
    g.blob(25, 33, 7, 3.5, s)
    g.path([(25, 29), (25, 24)], 3, s, jitter=0.3)
    g.blob(25, 19, 11, 5, s)
    g.blob(9, 23, 6, 8, s)
    g.path([(14, 20), (17, 20)], 3, s, jitter=0.3)
    g.path([(11, 30), (19, 33)], 3, s, jitter=0.3)
    g.blob(42, 25, 7, 7, s)
    g.path([(35, 19), (38, 22)], 3, s, jitter=0.3)
    g.path([(31, 33), (38, 30)], 3, s, jitter=0.3)
    g.path([(25, 14), (25, 10)], 3, s, jitter=0.3)
    g.blob(25, 6, 12, 4.2, s)
    g.set(25, 38, "1", 0)
    g.set(26, 38, "1", 0)
    g.rect(25, 37, 26, 37, s)
    g.fill_unreached((25, 37), "I")
    g.blob(25, 19, 6, 2.5, "i", only=s)
    g.blob(8, 23, 2, 4, "i", only=s)
    g.blob(43, 25, 3, 2, "i", only=s)
    g.blob(25, 5, 4, 1.5, "i", only=s)
    g.pillars((15, 15, 35, 23), 3, "I", set(s))
    g.pillars((4, 16, 14, 30), 3, "I", set(s))
    g.pillars((36, 19, 48, 31), 3, "I", set(s))
    g.pillars((14, 3, 36, 9), 4, "I", set(s))
    away = [(25, 37)]
    g.mark("E", 21, 32)
    g.mark("M", 47, 28)
    g.mark("G", 25, 6)
    g.mark("o", 17, 6)
    g.mark("o", 33, 6)
    for x, y in [(6, 17), (10, 28), (12, 22), (5, 26), (40, 20), (44, 27), (40, 30), (46, 22),
                 (17, 18), (33, 21)]:
        g.mark("y", x, y, away)
    for x, y in [(21, 20), (29, 17), (25, 22), (30, 32), (36, 28), (14, 32), (8, 20)]:
        g.mark("z", x, y, away)
    header = ["name: Frozen Caverns", "levels: 20-30", "min_level: 20", "after_boss: bone_dragon",
              "exits: 1 -> crypt 2", "npc: E = Explorer Halvard", "find: M = Halvard's Lost Map"]
    return g, header


ZONES = {"town": town, "overworld": overworld, "wolf_den": wolf_den, "troll_cave": troll_cave,
         "crypt": crypt, "frost_caverns": frost_caverns}


def check(key, g):
    for y in range(g.h):
        for x in range(g.w):
            edge = x in (0, g.w - 1) or y in (0, g.h - 1)
            if edge and walkable(g.c[y][x]) and g.c[y][x] not in "123456789":
                print(f"  {key}: open edge at ({x},{y})", file=sys.stderr)
    floor_of_row = {}
    for y in range(g.h):
        row = "".join(g.c[y])
        floor_of_row[y] = "*" if "*" in row else "_" if "_" in row else "."
    wanted = {"town": ".", "overworld": "."}.get(key, "*" if key == "frost_caverns" else "_")
    for letter, x, y in g.markers:
        if letter not in "KS" and floor_of_row[y] != wanted:
            print(f"  {key}: {letter} at ({x},{y}) would stand on '{floor_of_row[y]}'",
                  file=sys.stderr)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for key, make in ZONES.items():
        print(key, file=sys.stderr)
        g, header = make()
        check(key, g)
        with open(os.path.join(out, key + ".txt"), "w") as f:
            f.write("\n".join(header) + "\n---\n" + g.text())


if __name__ == "__main__":
    main()
