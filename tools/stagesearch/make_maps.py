#!/usr/bin/env python3
"""Writes the six stage maps and the title backdrop under assets/maps/.

Each map is 20 rows of exactly 400 cells, then the background kind, then the
time limit in frames, with CR LF line ends. The stages are laid out here as
set pieces placed along the columns, so a change to a stage is a small change
to this file; run it from anywhere:  python3 tools/stagesearch/make_maps.py
After a change, tools/stagesearch/check_traps.sh walks the stage for places
that hold the player, dead ends and stars out of reach; search_stage.sh finds
its proof again.

Handy numbers of the player (cells are 32 px; a player standing on ground
whose top row is g has its centre on row g - 1):
  run 6 px/frame; a held jump rises 100 px (three rows are the most: a
  player standing in row r reaches a platform whose top is row r - 2, and a
  star in row r - 3 only when it stands right at the top of the jump), a tap
  55 px; a jump at full speed clears about 6 cells of pit at the same height;
  spring 'D' throws about 5 rows up, 'E' about 12; launcher '8' about 10 rows;
  a vortex dash carries 465 px; a boost floor runs at 25 px/frame.
"""
import argparse
import os
import re
import sys

W, H = 400, 20
# Written time limits in frames. Each is set from the stage's proved route
# (tests/stages/stageNN.txt) so that the route takes about two thirds of it:
# the searched route is near perfect, so a player needs the third left over
# in hard mode; fair in the third mode, comfortable when doubled.
LIMITS = {1: 3080, 2: 2980, 3: 2650, 4: 3090, 5: 3160, 6: 2920}
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read_legend():
    """The game's legend of cell kinds (game/cell_kinds.h), one row a kind:
    {cell: (solid, rule, look, made in play)}."""
    with open(os.path.join(ROOT, "game", "cell_kinds.h"), encoding="utf-8") as f:
        text = f.read()
    rows = re.findall(r"\{'(.)',\s*(true|false),\s*CellRule::(\w+),\s*CellLook::(\w+),"
                      r"\s*\d+,\s*(true|false)\}", text)
    assert rows, "no legend rows in game/cell_kinds.h"
    return {c: (solid == "true", rule, look, play == "true") for c, solid, rule, look, play in rows}


def read_stage_count():
    """The number of stages, as the game counts them (game/stage_start.h)."""
    with open(os.path.join(ROOT, "game", "stage_start.h"), encoding="utf-8") as f:
        found = re.search(r"constexpr int kStages = (\d+);", f.read())
    assert found, "no stage count in game/stage_start.h"
    return int(found.group(1))


KINDS = read_legend()
STAGES = read_stage_count()
LEGEND = set(KINDS)
SOLID = "".join(c for c, k in KINDS.items() if k[0])
GROUND = "".join(c for c, k in KINDS.items() if k[2] == "Ground")
MADE_IN_PLAY = {c for c, k in KINDS.items() if k[3]}
# Key signs: P the jump key (Z), Q the X key, R left arrow, S right arrow,
# T down arrow, U the Space bar.


class Map:
    def __init__(self, name, background, limit):
        self.name = name
        self.background = background
        self.limit = limit
        self.g = [["."] * W for _ in range(H)]

    def put(self, c, r, ch):
        assert 0 <= c < W and 0 <= r < H, (self.name, c, r, ch)
        assert ch in LEGEND, ch
        self.g[r][c] = ch

    def get(self, c, r):
        return self.g[r][c]

    def rect(self, c0, c1, r0, r1, ch):
        for c in range(c0, c1 + 1):
            for r in range(r0, r1 + 1):
                self.put(c, r, ch)

    def clear(self, c0, c1, r0=0, r1=H - 1):
        self.rect(c0, c1, r0, r1, ".")

    def ground(self, c0, c1, top, surf="H", fill="I"):
        """Solid ground from row `top` to the bottom, grass on top."""
        for c in range(c0, c1 + 1):
            self.put(c, top, surf)
            for r in range(top + 1, H):
                self.put(c, r, fill)

    def pillar(self, c0, c1, r0, r1, ch="J"):
        self.rect(c0, c1, r0, r1, ch)

    def row(self, c0, c1, r, ch):
        for c in range(c0, c1 + 1):
            self.put(c, r, ch)

    def stars(self, *cells):
        for c, r in cells:
            self.put(c, r, "c")

    def arc(self, c0, n, r, height=2):
        """A row of n stars bowed upward like a jump."""
        for i in range(n):
            t = (i + 0.5) / n
            lift = round(height * 4 * t * (1 - t))
            self.put(c0 + i, r - lift, "c")

    def text(self):
        rows = ["".join(self.g[r]) for r in range(H)]
        for r in rows:
            assert len(r) == W
        lines = rows + [str(self.background), str(self.limit)]
        return "\r\n".join(lines) + "\r\n"

    def check(self, played=True):
        """Rules that keep a map fair: every warp entry has its pipe below;
        a hold launcher '5' only sits in a cannon barrel behind a '6', in a
        wall that rises to the top; a launcher that throws downward has no
        solid cell under it or under its throw's first step (the player
        would land there, still on the launcher, and be thrown for good; the
        title's player never moves, so `played` is off for it)."""
        g = self.g
        for r in range(H):
            for c in range(W):
                ch = g[r][c]
                if ch == "!":
                    assert r + 1 < H and g[r + 1][c] == "#", (self.name, "entry without pipe", c, r)
                if ch == "5":
                    assert g[r][c - 1] == "6", (self.name, "5 without 6", c, r)
                    for rr in range(0, r) if r > 0 else ():
                        for cc in (c - 1, c):
                            assert g[rr][cc] in GROUND, (self.name, "open barrel", c, r)
                    for cc in (c - 1, c):
                        assert r + 1 < H and g[r + 1][cc] in GROUND, (self.name, "open barrel", c, r)
                if ch in "123" and r + 1 < H and played:
                    step = {"1": (c - 1, c), "2": (c,), "3": (c, c + 1)}[ch]
                    for cc in step:
                        assert g[r + 1][cc] not in SOLID, (self.name, "launcher onto ground", c, r)
        assert any("A" in row for row in g), self.name


def kinds_used(maps):
    used = set()
    for m in maps:
        for row in m.g:
            used.update(row)
    return used


# ---------------------------------------------------------------------------
# Stage 1: running, jumping, stars, one-way platforms, checkpoints, a time
# bonus; key signs teach the controls. Meadow.
# ---------------------------------------------------------------------------
def stage1():
    m = Map("stage01", 0, LIMITS[1])
    # Start: the timed game drops the player at (16, 480), so ground at row 16.
    m.ground(0, 23, 16)
    m.put(2, 15, "A")
    m.put(3, 13, "R")
    m.put(5, 13, "S")
    m.stars((8, 15), (9, 15), (10, 15))
    m.put(12, 13, "P")
    m.pillar(15, 15, 15, 15, "K")
    m.stars((15, 12))
    m.pillar(19, 20, 14, 15, "K")
    m.stars((20, 11))
    # First pit.
    m.arc(24, 3, 12)
    m.ground(27, 44, 16)
    # One-way platforms: jump up through them, stand on top.
    m.row(31, 34, 13, "G")
    m.row(36, 39, 10, "G")
    m.stars((37, 9), (38, 9), (32, 12))
    m.put(30, 13, "P")
    m.put(35, 12, "T")
    # Up two steps.
    m.ground(45, 50, 15)
    m.ground(51, 58, 14)
    m.stars((48, 14), (54, 13))
    # A wider pit.
    m.arc(59, 4, 11)
    m.ground(63, 74, 14)
    m.row(66, 70, 11, "G")
    m.put(68, 10, "f")
    m.stars((67, 10), (69, 10))
    m.ground(75, 76, 15)
    m.ground(77, 92, 16)
    m.put(84, 15, "d")
    m.stars((88, 15), (89, 15), (90, 15))
    # Islands over pits, with a one-way path above for stars.
    m.ground(97, 100, 16)
    m.ground(105, 108, 15)
    m.ground(112, 128, 14)
    m.row(94, 95, 13, "G")
    m.row(102, 103, 13, "G")
    m.stars((94, 12), (95, 12), (102, 12), (103, 12))
    # A low ceiling with stars under it, and on it (a full jump).
    m.pillar(116, 122, 11, 11, "J")
    m.stars((117, 13), (119, 13), (121, 13))
    m.stars((118, 10), (120, 10))
    m.ground(129, 129, 15)
    m.ground(130, 150, 16)
    # A wall too tall to jump: climb the one-way platform beside it.
    m.put(132, 13, "P")
    m.row(134, 138, 13, "G")
    m.pillar(139, 141, 13, 15, "K")
    m.row(136, 138, 10, "G")
    m.stars((137, 9), (140, 12), (141, 12))
    # Down the other side and on.
    m.stars((145, 15), (146, 15))
    # A long pit with a one-way platform in the middle.
    m.row(154, 156, 14, "G")
    m.stars((152, 12), (155, 13), (158, 12))
    m.ground(160, 178, 16)
    m.put(166, 15, "d")
    m.stars((170, 15), (171, 15), (172, 15))
    # Higher ground in steps, each two rows.
    m.ground(179, 184, 14)
    m.ground(185, 190, 12)
    m.stars((182, 13), (188, 11))
    m.row(186, 189, 9, "G")
    m.put(187, 8, "f")
    m.stars((186, 8), (188, 8), (189, 8))
    # High ground with small pits: the fall is deep.
    m.ground(194, 198, 12)
    m.ground(202, 205, 13)
    m.ground(209, 214, 12)
    m.arc(191, 3, 9, 1)
    m.arc(199, 3, 10)
    m.arc(206, 3, 9, 1)
    # Down in steps, a stair of one-way platforms above to a star bridge.
    m.ground(215, 220, 14)
    m.ground(221, 240, 16)
    m.row(224, 227, 13, "G")
    m.row(229, 232, 10, "G")
    m.row(234, 240, 7, "G")
    m.stars((235, 6), (236, 6), (237, 6), (238, 6), (239, 6))
    m.put(226, 12, "P")
    m.stars((230, 15), (232, 15))
    # Pits and stepping stones in a row.
    m.ground(245, 247, 15)
    m.ground(251, 253, 14)
    m.ground(257, 259, 15)
    m.ground(263, 280, 16)
    m.arc(241, 4, 12)
    m.arc(248, 3, 11)
    m.arc(254, 3, 11, 1)
    m.arc(260, 3, 12, 1)
    m.put(270, 15, "d")
    # Hills with a one-way shelf and a tunnel under it.
    m.ground(281, 286, 14)
    m.ground(287, 292, 12)
    m.ground(293, 298, 14)
    m.ground(299, 318, 16)
    m.row(304, 312, 12, "G")
    m.stars((305, 11), (307, 11), (309, 11), (311, 11))
    m.stars((304, 15), (306, 15), (308, 15), (310, 15), (312, 15))
    m.pillar(314, 314, 15, 15, "K")
    m.pillar(316, 317, 14, 15, "K")
    # Last pits, wider, with one-way rests.
    m.row(321, 322, 13, "G")
    m.ground(326, 330, 16)
    m.row(333, 334, 13, "G")
    m.ground(338, 342, 15)
    m.ground(343, 399, 16)
    m.stars((321, 12), (322, 12), (333, 12), (334, 12))
    # Goal court.
    m.pillar(352, 353, 14, 15, "K")
    m.pillar(356, 357, 12, 15, "K")
    m.row(360, 366, 12, "G")
    m.stars((361, 11), (363, 11), (365, 11))
    m.stars((370, 15), (372, 15), (374, 15), (376, 15))
    m.put(382, 15, "Z")
    m.pillar(396, 399, 6, 15, "K")
    return m


# ---------------------------------------------------------------------------
# Stage 2: springs, half steps, crumble blocks. Forest.
# ---------------------------------------------------------------------------
def stage2():
    m = Map("stage02", 1, LIMITS[2])
    m.ground(0, 13, 16)
    m.put(2, 15, "A")
    m.stars((6, 15), (7, 15), (8, 15))
    # Half steps: a ramp you run up without jumping.
    m.put(12, 15, "a")
    m.ground(13, 17, 15)
    m.put(17, 14, "a")
    m.ground(18, 24, 14)
    m.put(23, 13, "a")
    m.ground(24, 30, 13)
    m.stars((14, 14), (19, 13), (25, 12))
    # Back down, then the first spring to a high ledge.
    m.ground(31, 40, 16)
    m.put(36, 16, "D")
    m.put(34, 13, "P")
    m.ground(39, 50, 12)
    m.stars((36, 12), (36, 10))
    m.stars((42, 11), (43, 11), (44, 11))
    # Crumble bridge over a pit: it falls once you have crossed.
    m.row(51, 58, 12, "B")
    m.ground(59, 66, 12)
    m.stars((53, 11), (56, 11))
    # Down by half steps.
    m.ground(67, 70, 13)
    m.put(71, 14, "a")
    m.ground(71, 76, 15)
    m.ground(77, 96, 16)
    m.put(82, 15, "d")
    # Super spring to a high star run on one-way platforms.
    m.put(88, 16, "E")
    m.row(86, 100, 4, "G")
    m.stars((89, 3), (91, 3), (93, 3), (95, 3), (97, 3), (99, 3))
    m.put(88, 13, "f")
    # Spring on a stump in the middle of a wide pit.
    m.ground(102, 102, 15)
    m.put(102, 15, "D")
    m.stars((102, 11), (102, 9), (102, 7))
    m.ground(107, 130, 16)
    m.stars((99, 13), (105, 12))
    # Stepping stones of crumble blocks: keep moving.
    m.put(115, 13, "P")
    m.ground(130, 132, 16)
    m.put(136, 15, "B")
    m.put(139, 14, "B")
    m.put(142, 13, "B")
    m.put(145, 13, "B")
    m.put(148, 14, "B")
    m.ground(151, 170, 16)
    m.stars((136, 13), (139, 12), (142, 11), (145, 11), (148, 12))
    # A half-step staircase up to a plateau.
    m.put(156, 15, "a")
    m.ground(157, 158, 15)
    m.put(159, 14, "a")
    m.ground(160, 161, 14)
    m.put(162, 13, "a")
    m.ground(163, 164, 13)
    m.put(165, 12, "a")
    m.ground(166, 184, 12)
    m.put(172, 11, "d")
    m.stars((167, 11), (168, 11))
    # Springs in a row over a pit: bounce along.
    m.put(185, 12, "D")
    m.put(185, 13, "I")
    m.ground(189, 189, 14)
    m.put(189, 14, "D")
    m.ground(193, 193, 14)
    m.put(193, 14, "D")
    m.ground(197, 210, 12)
    m.stars((187, 8), (191, 9), (195, 9))
    m.ground(185, 185, 13)
    m.put(185, 13, "D")
    # A pit crossed on a crumble floor with stars underneath on one-way rests;
    # the floor stops short of the far side, and springs at the bottom of the
    # gap throw a player who went down for the stars back up to the road.
    m.row(211, 220, 12, "B")
    m.row(213, 220, 16, "G")
    m.stars((214, 15), (216, 15), (218, 15))
    m.ground(223, 232, 12)
    m.ground(221, 222, 16)
    m.put(221, 16, "D")
    m.put(222, 16, "D")
    m.put(226, 11, "f")
    # Down the stairs of half steps.
    m.put(233, 13, "a")
    m.ground(233, 236, 14)
    m.put(237, 15, "a")
    m.ground(237, 250, 16)
    # Super spring up a tall shaft to a high road.
    m.put(244, 16, "E")
    m.pillar(247, 249, 6, 15, "K")
    m.ground(250, 265, 7)
    m.put(241, 13, "P")
    m.stars((244, 12), (244, 9), (244, 6))
    m.stars((254, 6), (256, 6), (258, 6))
    m.put(260, 6, "d")
    # Crumble stair down from the high road.
    m.put(268, 9, "B")
    m.put(271, 11, "B")
    m.put(274, 13, "B")
    m.ground(277, 300, 16)
    m.stars((268, 7), (271, 9), (274, 11))
    # A spring wall: spring up, over the wall.
    m.put(284, 16, "D")
    m.pillar(287, 288, 12, 15, "K")
    m.stars((285, 9), (286, 9))
    m.ground(289, 300, 16)
    # Half steps up to a row of springs over a long pit.
    m.put(295, 15, "a")
    m.ground(296, 302, 15)
    m.ground(305, 305, 15)
    m.put(305, 15, "D")
    m.ground(309, 309, 15)
    m.put(309, 15, "D")
    m.ground(313, 330, 15)
    m.row(306, 308, 10, "B")
    m.stars((306, 9), (307, 9), (308, 9))
    m.put(318, 14, "f")
    # Final approach: crumble bridge and the goal on a half-step dais.
    m.row(331, 340, 15, "B")
    m.stars((333, 13), (336, 13), (339, 13))
    m.ground(341, 399, 16)
    m.put(350, 15, "a")
    m.ground(351, 360, 15)
    m.stars((352, 14), (354, 14), (356, 14))
    m.put(361, 15, "a")
    m.put(365, 15, "Z")
    m.pillar(396, 399, 6, 15, "K")
    return m


# ---------------------------------------------------------------------------
# Stage 3: launchers in all eight directions (and the hold launcher as a
# cannon's breech), boost floors and the speed floor. Sunset mountains.
# ---------------------------------------------------------------------------
def cannon(m, c, r):
    """A right launcher with a hold launcher behind its mouth, in a barrel of
    ice blocks; the shot passes the '5' before it may fire again. A player in
    the '5' would be held for good, so nobody may come down in front of the
    mouth: the barrel sits in a wall that rises to the top of the stage (a
    player on a roof could drop off its end and steer back into the mouth),
    and the ground the shot lands on lies too far and too low to jump back
    into it."""
    m.rect(c, c + 1, 0, r - 2, "K")
    m.row(c, c + 1, r - 1, "L")
    m.row(c, c + 1, r + 1, "L")
    m.put(c, r, "6")
    m.put(c + 1, r, "5")


def long_jump_stars(m, c):
    """Stars from column c on along the jump off the end of a boost floor:
    a jump rises about three rows, so they lie in rows 12 to 14."""
    m.stars((c, 14), (c + 2, 13), (c + 4, 13), (c + 6, 12), (c + 8, 12), (c + 10, 12),
            (c + 12, 12), (c + 14, 13))


def stage3():
    m = Map("stage03", 2, LIMITS[3])
    S, F = "J", "I"
    m.ground(0, 15, 16, S, F)
    m.put(2, 15, "A")
    # An up launcher onto a ledge six rows high; the ledge starts right of
    # where the stage's banner is written, so the blue time limit reads.
    m.put(10, 15, "8")
    m.stars((10, 11), (10, 8), (10, 5))
    m.ground(15, 30, 10, S, F)
    m.stars((18, 9), (19, 9), (20, 9))
    # Up-right launcher over a tower.
    m.put(28, 9, "9")
    m.ground(31, 34, 10, S, F)
    m.pillar(33, 34, 5, 9, "K")
    m.stars((30, 7), (32, 4), (34, 2), (37, 0), (40, 3))
    m.ground(35, 50, 13, S, F)
    # A speed floor into a pit jump.
    m.row(39, 46, 13, "h")
    m.arc(51, 5, 11, 2)
    m.ground(56, 66, 13, S, F)
    m.put(59, 12, "d")
    # The cannon fires across a gulf onto lower ground.
    cannon(m, 67, 12)
    m.rect(67, 68, 14, 19, F)
    m.stars((71, 12), (74, 12), (77, 13), (80, 14))
    m.ground(78, 96, 16, S, F)
    m.put(85, 15, "f")
    # Boost floor: a long jump.
    m.row(90, 96, 16, ">")
    m.put(91, 13, "P")
    long_jump_stars(m, 98)
    m.ground(113, 123, 16, S, F)
    m.put(117, 15, "d")
    # A zigzag climb: up-right and up-left launchers in a shaft.
    m.ground(124, 131, 16, S, F)
    m.pillar(124, 124, 3, 12, "K")
    m.pillar(131, 131, 7, 15, "K")
    m.row(124, 131, 2, "K")
    m.put(126, 15, "9")
    m.put(128, 13, "7")
    m.put(126, 11, "9")
    m.put(128, 9, "7")
    m.put(126, 7, "9")
    m.put(128, 5, "6")
    m.stars((127, 14), (127, 10), (127, 6))
    # The top road, then a down-right launcher into the valley.
    m.ground(132, 150, 6, S, F)
    m.stars((136, 5), (138, 5), (140, 5), (142, 5))
    # The launcher hangs past the road's end: on the road it would throw the
    # player into the ground under it, again and again.
    m.put(151, 5, "3")
    m.stars((154, 7), (157, 9), (160, 11))
    m.ground(151, 165, 16, S, F)
    # Up-right onto a plateau; a down launcher through its floor into a tunnel.
    m.put(162, 15, "9")
    m.ground(166, 190, 12, S, F)
    m.rect(167, 200, 14, 15, ".")
    m.ground(191, 200, 16, S, F)
    m.pillar(191, 192, 0, 13, "K")
    m.clear(176, 176, 12, 13)
    m.put(176, 11, "2")
    m.stars((170, 11), (172, 11), (174, 11), (176, 8))
    m.stars((180, 15), (183, 15), (186, 15))
    m.put(180, 11, "T")
    # Out of the tunnel. An optional loop for stars: jump into the up
    # launcher over the road, get shot left along a row of stars onto a left
    # boost shelf, and down-left home.
    m.ground(201, 240, 16, S, F)
    m.put(196, 15, "d")
    m.put(224, 12, "8")
    m.put(224, 4, "4")
    m.stars((224, 10), (224, 7))
    m.row(215, 222, 4, "c")
    m.row(206, 214, 8, "<")
    m.rect(206, 214, 9, 9, "L")
    m.put(205, 7, "1")
    m.row(207, 213, 7, "c")
    m.stars((203, 10), (201, 13))
    m.stars((230, 15), (232, 15))
    # Boost run: a long jump over a gulf.
    m.row(232, 240, 16, ">")
    long_jump_stars(m, 243)
    m.ground(257, 278, 16, S, F)
    m.put(267, 15, "d")
    # Speed floor into an up-right launcher over a gulf.
    m.row(269, 276, 16, "h")
    m.put(279, 15, "9")
    m.ground(279, 280, 16, S, F)
    m.stars((283, 10), (286, 7), (289, 7))
    m.ground(293, 320, 17, S, F)
    m.put(300, 16, "f")
    # Up to the last plateau.
    m.put(312, 16, "8")
    m.stars((312, 12), (312, 9))
    m.ground(317, 345, 10, S, F)
    m.row(330, 345, 10, ">")
    m.arc(346, 10, 8, 2)
    m.ground(356, 399, 12, S, F)
    m.stars((362, 11), (364, 11), (366, 11))
    m.put(380, 11, "Z")
    m.pillar(396, 399, 3, 11, "K")
    return m


def glide_landing(m, c, surface):
    """A block of ground in front of the crumble wall that ends a momentum
    vortex glide, with a vortex on it. A gliding player passes the vortex; one
    who dashes down or up at the wall (an up dash breaks only the wall's first
    column) lands here and can still dash through, instead of dropping into
    the spikes or being shut in a notch of the wall."""
    m.put(c, 16, surface)
    m.put(c, 15, "X")


# ---------------------------------------------------------------------------
# Stage 4: vortices (both kinds) with dashes that break crumble blocks,
# banana peels, traps. Snowfield.
# ---------------------------------------------------------------------------
def stage4():
    m = Map("stage04", 3, LIMITS[4])
    S, F = "L", "I"
    m.ground(0, 40, 16, S, F)
    m.put(2, 15, "A")
    # A vortex on the road: wait in it, then dash right through the wall.
    m.put(10, 15, "X")
    m.put(8, 13, "S")
    m.rect(16, 18, 13, 15, "B")
    m.rect(16, 18, 5, 12, "K")
    m.stars((13, 15), (20, 15), (22, 15))
    # Banana peels, then spikes to jump.
    m.put(26, 15, "e")
    m.put(31, 15, "e")
    m.stars((26, 12), (31, 12))
    m.put(36, 15, "g")
    m.ground(41, 52, 16, S, F)
    m.put(44, 15, "g")
    m.put(45, 15, "g")
    m.put(49, 15, "d")
    # A vortex over a pit: dash up through a crumble ceiling to the mesa.
    m.put(56, 13, "X")
    m.rect(54, 58, 9, 10, "B")
    m.stars((56, 11), (56, 6), (56, 3))
    m.ground(59, 76, 8, S, F)
    m.stars((62, 7), (64, 7), (66, 7))
    # The momentum vortex: run into it and glide across the gulf, then dash
    # through the wall that stops you.
    m.put(76, 7, "Y")
    m.stars((81, 7), (85, 7), (89, 7))
    m.ground(93, 105, 8, S, F)
    # A player who lands here without breaking the wall (a dash down, or up)
    # finds a vortex of its own to dash from; the glide passes it unchanged.
    m.put(96, 7, "X")
    m.rect(100, 102, 5, 7, "B")
    m.rect(100, 102, 0, 4, "K")
    m.put(95, 4, "S")
    m.put(104, 7, "f")
    # A crumble floor with a vortex on it: dash down.
    m.rect(106, 110, 8, 9, "B")
    m.put(108, 7, "X")
    m.put(108, 4, "T")
    m.pillar(111, 111, 0, 9, "K")
    m.ground(106, 125, 16, S, F)
    m.stars((108, 11), (108, 13), (113, 15), (115, 15))
    m.put(112, 15, "d")
    # Spikes and peels on a wavy road.
    m.ground(126, 131, 14, S, F)
    m.put(129, 13, "g")
    m.ground(132, 141, 16, S, F)
    m.put(134, 15, "e")
    m.put(138, 15, "g")
    m.ground(142, 148, 15, S, F)
    m.put(145, 14, "e")
    m.ground(149, 170, 16, S, F)
    m.put(156, 15, "g")
    m.put(157, 15, "g")
    m.put(163, 15, "e")
    m.stars((129, 10), (138, 12), (156, 12), (157, 12))
    # A spike pit with a vortex above it: dash right through the wall.
    m.row(171, 179, 19, "g")
    m.put(173, 13, "X")
    m.rect(180, 182, 12, 14, "B")
    m.rect(180, 182, 4, 11, "K")
    m.rect(180, 182, 15, 19, "K")
    m.stars((175, 13), (177, 13), (184, 13))
    m.ground(183, 196, 16, S, F)
    m.put(188, 15, "d")
    # Momentum vortex glide over a spike field into a crumble wall.
    m.put(196, 15, "Y")
    m.row(197, 214, 16, "g")
    m.ground(197, 215, 17, S, F)
    glide_landing(m, 215, S)
    m.rect(216, 218, 13, 15, "B")
    m.rect(216, 218, 4, 12, "K")
    m.stars((200, 15), (204, 15), (208, 15), (212, 15))
    m.ground(216, 240, 16, S, F)
    m.put(225, 15, "e")
    m.put(229, 15, "e")
    m.put(234, 15, "f")
    # Vortex tower: one dash up through two crumble ceilings to a high road.
    m.put(243, 15, "X")
    m.ground(241, 246, 16, S, F)
    m.rect(241, 245, 11, 12, "B")
    m.rect(241, 245, 6, 7, "B")
    m.pillar(240, 240, 3, 12, "K")
    m.pillar(246, 246, 6, 15, "K")
    m.stars((243, 13), (243, 9), (243, 4))
    m.rect(247, 275, 5, 6, S)
    m.ground(247, 275, 17, S, F)
    # Spikes all the way under the high road: a player who drops off its end
    # and steers back under it would otherwise stand on a ledge with no way on.
    m.row(249, 275, 16, "g")
    m.put(258, 4, "d")
    m.stars((252, 4), (255, 4), (262, 4), (266, 4))
    m.put(271, 4, "e")
    # Off the high road into a momentum vortex; glide to the wall and dash
    # down (or fall) to the road below.
    m.put(275, 4, "Y")
    m.row(276, 284, 19, "g")
    m.pillar(300, 300, 0, 7, "K")
    m.ground(285, 320, 14, S, F)
    m.stars((282, 4), (287, 4), (292, 4), (297, 4))
    m.put(306, 13, "g")
    m.put(312, 13, "e")
    m.ground(321, 399, 16, S, F)
    # Last: two vortices, two crumble walls.
    m.put(328, 15, "X")
    m.rect(333, 335, 13, 15, "B")
    m.rect(333, 335, 4, 12, "K")
    m.put(347, 15, "X")
    m.rect(352, 354, 13, 15, "B")
    m.rect(352, 354, 4, 12, "K")
    m.stars((338, 15), (340, 15), (357, 15), (359, 15))
    m.put(364, 15, "g")
    m.put(369, 15, "e")
    m.put(380, 15, "Z")
    m.pillar(396, 399, 4, 15, "K")
    return m


# ---------------------------------------------------------------------------
# Stage 5: a warp, invisible walls and invisible steps. Starry spiral.
# ---------------------------------------------------------------------------
def stage5():
    m = Map("stage05", 4, LIMITS[5])
    S, F = "M", "J"
    m.ground(0, 30, 16, S, F)
    m.put(2, 15, "A")
    # An invisible bridge over a pit; the stars show where it lies, and a
    # block halfway shows the far side is near.
    m.row(31, 40, 16, "0")
    m.put(36, 16, S)
    m.stars((32, 15), (34, 15), (36, 15), (38, 15), (40, 15))
    m.ground(41, 53, 16, S, F)
    # Invisible steps up to a ledge, each one marked by a star.
    m.put(45, 15, "b")
    m.put(47, 14, "b")
    m.put(49, 13, "b")
    m.stars((45, 14), (47, 13), (49, 12))
    m.ground(51, 80, 12, S, F)
    m.put(56, 11, "d")
    # The warp: the tower ahead is too tall; the entry carries you past it.
    m.put(66, 11, "!")
    m.put(66, 12, "#")
    m.stars((64, 11), (68, 11))
    m.pillar(72, 74, 0, 11, "K")
    m.stars((88, 12), (88, 14))
    m.ground(81, 100, 16, S, F)
    # The exit pipe hangs in a short chimney above the landing.
    m.put(88, 13, "#")
    m.pillar(87, 87, 10, 13, "K")
    m.pillar(89, 89, 10, 13, "K")
    m.put(95, 15, "f")
    # An invisible wall across the road: climb over it by the one-way ledges.
    m.ground(101, 130, 16, S, F)
    m.rect(108, 108, 11, 15, "0")
    m.row(103, 106, 13, "G")
    m.row(105, 107, 10, "G")
    m.row(109, 112, 12, "G")
    m.stars((104, 12), (106, 9), (110, 11), (108, 7))
    m.put(118, 15, "d")
    # Stepping stones over a pit, every other one invisible: each stone in
    # sight is on screen from the one before.
    m.put(134, 15, "b")
    m.put(138, 14, S)
    m.put(142, 13, "b")
    m.put(146, 14, S)
    m.stars((134, 14), (138, 13), (142, 12), (146, 13))
    m.ground(150, 170, 16, S, F)
    # A low brick shed: over its roof, then back in from the far side for the
    # stars inside; an invisible block on the roof trips the hasty.
    m.pillar(156, 156, 14, 15, "K")
    m.row(157, 165, 14, "K")
    m.stars((158, 15), (160, 15), (162, 15), (164, 15))
    m.put(163, 13, "0")
    # Visible islands with invisible bridges between them.
    m.ground(171, 174, 14, S, F)
    m.row(175, 180, 14, "0")
    m.ground(181, 184, 14, S, F)
    m.row(185, 190, 12, "0")
    m.ground(191, 200, 12, S, F)
    m.stars((176, 13), (178, 13), (180, 13), (186, 11), (188, 11), (190, 11))
    m.put(196, 11, "d")
    # A climb of invisible steps to a high shelf.
    m.ground(201, 216, 16, S, F)
    m.put(205, 15, "b")
    m.put(207, 14, "b")
    m.put(209, 13, "b")
    m.put(211, 12, "b")
    m.put(213, 11, "b")
    m.stars((205, 14), (209, 12), (213, 10))
    m.rect(215, 240, 10, 10, S)
    m.put(230, 9, "f")
    m.stars((222, 9), (226, 9), (234, 9))
    m.ground(241, 260, 16, S, F)
    m.put(250, 15, "d")
    # A pit of islands, every other one invisible.
    m.put(264, 16, "0")
    m.put(268, 15, S)
    m.put(272, 14, "0")
    m.put(276, 15, S)
    m.put(280, 16, "0")
    m.stars((264, 15), (268, 14), (272, 13), (276, 14), (280, 15))
    m.ground(284, 399, 16, S, F)
    m.put(300, 15, "d")
    # A last staircase whose top steps cannot be seen.
    m.pillar(306, 307, 14, 15, "K")
    m.pillar(310, 311, 12, 15, "K")
    m.put(313, 11, "b")
    m.put(316, 10, "b")
    m.stars((313, 10), (316, 9), (319, 8))
    m.stars((330, 15), (332, 15), (334, 15))
    m.put(380, 15, "Z")
    m.pillar(396, 399, 4, 15, "K")
    return m


# ---------------------------------------------------------------------------
# Stage 6: everything, in the dark.
# ---------------------------------------------------------------------------
def stage6():
    m = Map("stage06", 5, LIMITS[6])
    S, F = "K", "J"
    m.ground(0, 9, 16, S, F)
    m.put(2, 15, "A")
    # Half steps up, a crumble bridge, a spring to the ledge.
    m.put(10, 15, "a")
    m.ground(10, 16, 16, S, F)
    m.ground(11, 16, 15, S, F)
    m.put(17, 14, "a")
    m.ground(17, 24, 15, S, F)
    m.ground(18, 24, 14, S, F)
    m.row(25, 32, 14, "B")
    m.stars((27, 13), (30, 13))
    m.ground(33, 40, 14, S, F)
    m.put(38, 14, "D")
    m.ground(41, 62, 10, S, F)
    m.put(45, 9, "d")
    m.put(49, 9, "e")
    m.put(54, 9, "g")
    m.stars((38, 10), (45, 6), (54, 6))
    # A vortex: dash right through the crumble wall.
    m.put(59, 9, "X")
    m.rect(64, 66, 7, 9, "B")
    m.rect(64, 66, 0, 6, "K")
    m.stars((68, 9), (70, 9))
    m.ground(63, 79, 10, S, F)
    m.put(72, 9, "f")
    # An up launcher to a high ledge with the warp entry; the way on is shut.
    m.put(76, 9, "8")
    m.ground(80, 92, 4, S, F)
    m.put(88, 3, "!")
    m.put(88, 4, "#")
    m.pillar(93, 94, 0, 15, "M")
    m.stars((84, 3), (86, 3), (76, 5))
    # The exit pipe in a chimney above a boost run.
    m.ground(93, 116, 16, S, F)
    m.pillar(93, 94, 0, 15, "M")
    m.put(100, 13, "#")
    m.pillar(99, 99, 10, 13, "M")
    m.pillar(101, 101, 10, 13, "M")
    m.put(104, 15, "d")
    m.row(108, 116, 16, ">")
    long_jump_stars(m, 118)
    m.ground(133, 170, 16, S, F)
    m.put(150, 15, "f")
    m.put(155, 15, "d")
    # An invisible bridge, a speed floor, and a momentum vortex glide over
    # spikes to a crumble wall.
    m.row(171, 178, 16, "0")
    m.stars((172, 15), (174, 15), (176, 15), (178, 15))
    m.ground(179, 191, 16, S, F)
    m.row(181, 188, 16, "h")
    m.put(191, 15, "Y")
    m.row(192, 204, 16, "g")
    m.ground(192, 205, 17, S, F)
    glide_landing(m, 205, S)
    m.rect(206, 208, 13, 15, "B")
    m.rect(206, 208, 0, 12, "K")
    m.stars((195, 15), (199, 15), (203, 15))
    m.ground(206, 240, 16, S, F)
    m.put(213, 15, "d")
    # A super spring to a one-way road of stars; peels and spikes below.
    m.put(220, 16, "E")
    m.row(218, 240, 4, "G")
    m.stars((222, 3), (226, 3), (230, 3), (234, 3), (238, 3))
    m.put(228, 15, "e")
    m.put(234, 15, "g")
    m.put(235, 15, "g")
    # Half steps up to the cannon over a gulf.
    m.put(241, 15, "a")
    m.ground(241, 252, 16, S, F)
    m.ground(242, 252, 15, S, F)
    m.clear(251, 252, 12, 14)
    cannon(m, 251, 14)
    m.stars((255, 14), (257, 14), (259, 15))
    m.ground(260, 272, 18, S, F)
    m.put(262, 17, "d")
    m.put(266, 17, "a")
    m.ground(267, 290, 17, S, F)
    # Up-right onto a plateau, down-right off its end (the launcher hangs
    # past it, as in stage 3).
    m.put(276, 16, "9")
    m.ground(280, 300, 11, S, F)
    m.stars((281, 10), (284, 10), (287, 10))
    m.put(301, 10, "3")
    m.stars((304, 12), (305, 13))
    m.ground(301, 399, 16, S, F)
    # Invisible steps to a brick shelf of stars.
    m.put(307, 15, "b")
    m.put(309, 14, "b")
    m.put(311, 13, "b")
    m.rect(313, 317, 12, 12, "K")
    m.stars((307, 14), (309, 13), (311, 12), (314, 11), (316, 11))
    m.put(322, 15, "g")
    m.put(330, 15, "e")
    m.put(337, 15, "g")
    m.put(338, 15, "g")
    m.put(344, 12, "Q")
    m.put(346, 12, "U")
    m.stars((350, 15), (352, 15), (354, 15))
    m.put(380, 15, "Z")
    m.pillar(396, 399, 4, 15, "K")
    return m


# ---------------------------------------------------------------------------
# The title backdrop: the camera runs over columns 0 to 100 and goes back to
# column 0; the player stands on 'A' without moving.
# ---------------------------------------------------------------------------
TITLE_LOOP = 80     # columns: the 2,560 px of the camera's run
TITLE_SCREEN = 22   # columns that one screen shows, and a cell to spare


def title():
    """The menu's words stand over rows 12 to 18 at every scroll position, so
    those rows are earth and nothing else, under a grass surface at row 12;
    everything above is open sky with a cell of every kind standing on the
    surface or floating over it, seen at the title picture's sides and
    through it. The camera goes back to 0 after 2,560 px, so the columns
    from 80 on repeat the first screen and the wrap shows the same picture.
    The start cell lies beyond the camera's reach: the title picture has its
    own hero, and the backdrop's player is never on screen."""
    m = Map("title", 0, 18000)
    m.ground(0, 399, 12)
    # The loop, columns 0 to 79.
    m.row(0, 2, 7, "G")
    m.stars((0, 6), (1, 6), (2, 6))
    m.put(3, 10, "R")
    m.put(4, 10, "S")
    m.put(5, 10, "P")
    m.row(8, 9, 11, "B")
    m.arc(10, 4, 10)
    m.row(14, 16, 8, "G")
    m.stars((14, 7), (15, 7), (16, 7))
    m.put(18, 11, "D")
    m.stars((18, 8), (18, 6))
    m.put(20, 11, "a")
    m.row(21, 24, 11, "H")
    m.put(25, 11, "a")
    m.put(23, 10, "d")
    m.row(27, 30, 8, "B")
    m.stars((28, 7), (29, 7))
    m.put(32, 11, "f")
    m.row(34, 36, 11, "h")
    m.row(37, 39, 11, ">")
    m.arc(38, 7, 10, 3)
    m.put(42, 11, "E")
    m.put(46, 11, "8")
    m.put(47, 11, "9")
    m.put(50, 10, "!")
    m.put(50, 11, "#")
    m.put(54, 8, "X")
    m.put(57, 11, "e")
    m.put(59, 11, "g")
    m.row(62, 64, 8, "K")
    m.stars((62, 7), (63, 7), (64, 7))
    m.put(67, 7, "Y")
    m.put(70, 10, "T")
    m.put(71, 10, "Q")
    m.put(72, 10, "U")
    m.put(75, 11, "Z")
    # The first screen again where the camera's run ends.
    for c in range(TITLE_SCREEN):
        for r in range(H):
            m.put(TITLE_LOOP + c, r, m.get(c, r))
    # The player, out of the camera's reach, on a pillar as high as it stood.
    m.ground(140, 140, 10)
    m.put(140, 9, "A")
    return m


def main():
    parser = argparse.ArgumentParser(description="Writes the stage maps and the title backdrop.")
    parser.add_argument("--out", default=os.path.join(ROOT, "assets", "maps"),
                        help="the folder to write them to (default: assets/maps)")
    out = parser.parse_args().out
    maps = [stage1(), stage2(), stage3(), stage4(), stage5(), stage6()]
    assert len(maps) == STAGES, ("the game counts", STAGES, "stages")
    tmap = title()
    for m in maps:
        m.check()
    tmap.check(played=False)
    missing = LEGEND - kinds_used(maps) - MADE_IN_PLAY
    if missing:
        print("cell kinds not used in any stage:", "".join(sorted(missing)), file=sys.stderr)
    for m in maps + [tmap]:
        with open(os.path.join(out, m.name + ".txt"), "wb") as f:
            f.write(m.text().encode("ascii"))


if __name__ == "__main__":
    main()
