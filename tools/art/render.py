#!/usr/bin/env python3
"""Rasterises the game's drawings and writes a contact sheet to judge them by.

Every picture of the game is an SVG file in assets/src, drawn by hand. This script turns them into
the PNG sprites and WebP pictures the game loads (both committed, so neither the game nor CI needs
the tools), then composes build/art/contact.png: every sprite on the three race backgrounds, at the
size it has on screen and at twice that, tinted like the race tints it, with each house's chimney
point marked, plus the menu picture and the two portraits at their menu sizes.

    python3 tools/art/render.py            # rasterise everything and write the contact sheet
    python3 tools/art/render.py --sheet    # only rewrite the contact sheet from the committed files

Needs rsvg-convert (Debian librsvg2-bin) and cwebp (Debian webp).
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SRC = os.path.join(ROOT, "assets", "src")
SPRITES = os.path.join(ROOT, "assets", "sprites")
UI = os.path.join(ROOT, "assets", "ui")
OUT = os.path.join(ROOT, "build", "art")

# Sprite file, the world scale it is drawn at, and how its anchor lies below the collision centre
# (only for the notes on the sheet). The houses' sizes and chimney points are fixed by the route.
SPRITE_SCALE = {
    "sled": 0.64, "house1": 0.7, "house2": 0.7, "house3": 0.7, "house4": 0.7, "tree1": 0.62,
    "snowman": 0.66, "rock": 0.62, "penguin": 0.62, "log": 0.72, "goblin": 0.7, "depot": 0.72,
}
HOUSES = {
    "house1": ((200, 260), (67, 54)), "house2": ((203, 260), (55, 48)),
    "house3": ((222, 260), (90, 14)), "house4": ((178, 320), (50, 48)),
}
UI_PICTURES = {"menu_bg": (1920, 1080, 86), "p_tavro": (512, 512, 92), "p_rerer": (512, 512, 92)}
ZOOM = 0.85  # the race camera's zoom: world units to screen pixels
THEMES = [("day", "f3f8ff", (1, 1, 1)), ("dusk", "f6e9f0", (1.0, 0.9, 0.92)),
          ("night", "8d9cc8", (0.66, 0.7, 0.95))]


def svg_size(path):
    with open(path, encoding="utf-8") as f:
        head = f.read(600)
    w = re.search(r'\bwidth="(\d+)"', head)
    h = re.search(r'\bheight="(\d+)"', head)
    if not w or not h:
        sys.exit(f"{path}: the <svg> element needs integer width and height")
    return int(w.group(1)), int(h.group(1))


def run(*cmd):
    subprocess.run(cmd, check=True)


def rasterise():
    for name in SPRITE_SCALE:
        src = os.path.join(SRC, name + ".svg")
        w, h = svg_size(src)
        if name in HOUSES and (w, h) != HOUSES[name][0]:
            sys.exit(f"{src}: is {w}x{h}, the route needs {HOUSES[name][0]}")
        run("rsvg-convert", "-w", str(w), "-h", str(h), "-o", os.path.join(SPRITES, name + ".png"), src)
    for name, (w, h, q) in UI_PICTURES.items():
        src = os.path.join(SRC, name + ".svg")
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, name + ".png")
            run("rsvg-convert", "-w", str(w), "-h", str(h), "-b", "#000000", "-o", png, src)
            run("cwebp", "-quiet", "-q", str(q), "-m", "6", png, "-o", os.path.join(UI, name + ".webp"))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def contact_sheet():
    os.makedirs(OUT, exist_ok=True)
    parts = []
    band_h = 560
    width = 2400
    y = 0
    filters = []
    for ti, (theme, bg, tint) in enumerate(THEMES):
        filters.append(
            f'<filter id="tint{ti}" color-interpolation-filters="sRGB"><feColorMatrix type="matrix" '
            f'values="{tint[0]} 0 0 0 0 0 {tint[1]} 0 0 0 0 0 {tint[2]} 0 0 0 0 0 1 0"/></filter>')
        parts.append(f'<rect x="0" y="{y}" width="{width}" height="{band_h}" fill="#{bg}"/>')
        parts.append(f'<text x="12" y="{y + 28}" font-family="sans-serif" font-size="22" '
                     f'fill="#1b2a44">{theme}: 1x screen size (top), 2x (bottom)</text>')
        for row, mag in ((0, 1.0), (1, 2.0)):
            x = 16
            base_y = y + (200 if row == 0 else 530)
            for name, k in SPRITE_SCALE.items():
                path = os.path.join(SPRITES, name + ".png")
                w, h = png_size(path)
                s = k * ZOOM * mag
                dw, dh = w * s, h * s
                if row == 0:
                    dw_next = dw
                else:
                    dw_next = dw
                if x + dw > width - 10:
                    break
                parts.append(f'<image href="{path}" x="{x:.1f}" y="{base_y - dh:.1f}" width="{dw:.1f}" '
                             f'height="{dh:.1f}" filter="url(#tint{ti})"/>')
                if name in HOUSES:
                    cx, cy = HOUSES[name][1]
                    px, py = x + cx * s, base_y - dh + cy * s
                    parts.append(f'<circle cx="{px:.1f}" cy="{py:.1f}" r="{2.5 * mag}" fill="none" '
                                 f'stroke="#ff00aa" stroke-width="{mag}"/>')
                if name == "goblin" and theme == "night":
                    # the goblins below the road are mirrored
                    gx = x + dw + 6
                    parts.append(f'<g transform="translate({gx + dw:.1f},0) scale(-1,1)"><image href="{path}" '
                                 f'x="0" y="{base_y - dh:.1f}" width="{dw:.1f}" height="{dh:.1f}" '
                                 f'filter="url(#tint{ti})"/></g>')
                    x += dw + 6
                x += dw_next + 14
        y += band_h
    # The menu picture as a landscape phone shows it, with the menu's dark gradient on its left part,
    # and the portraits at the sizes the lobby and results cards use (96 and 2x).
    ui_h = 640
    parts.append(f'<rect x="0" y="{y}" width="{width}" height="{ui_h}" fill="#0d1430"/>')
    mw, mh = 1040, 585
    menu = os.path.join(UI, "menu_bg.webp")
    with tempfile.TemporaryDirectory() as tmp:
        pass
    menu_png = os.path.join(OUT, "menu_bg.png")
    run("dwebp", "-quiet", menu, "-o", menu_png)
    parts.append(f'<image href="{menu_png}" x="16" y="{y + 20}" width="{mw}" height="{mh}"/>')
    parts.append(
        f'<defs><linearGradient id="dim" x1="0" x2="1" y1="0" y2="0">'
        f'<stop offset="0" stop-color="#0d1438" stop-opacity="0.92"/>'
        f'<stop offset="0.75" stop-color="#0d1438" stop-opacity="0"/></linearGradient></defs>'
        f'<rect x="16" y="{y + 20}" width="{mw}" height="{mh}" fill="url(#dim)"/>')
    # Stand-ins for the title and the buttons so the contrast under them can be judged.
    bx = 60
    parts.append(f'<text x="{bx}" y="{y + 110}" font-family="sans-serif" font-weight="bold" font-size="34" '
                 f'fill="#ffffff">ZUZIDA</text><text x="{bx}" y="{y + 190}" font-family="sans-serif" '
                 f'font-weight="bold" font-size="80" fill="#ffd84a" stroke="#8b1a2b" stroke-width="4">TAVRO</text>')
    for i, col in enumerate(("#ffd84a", "#2fb36b", "#2f7cf6", "#1d3270")):
        parts.append(f'<rect x="{bx}" y="{y + 250 + i * 70}" width="360" height="56" rx="14" fill="{col}"/>')
    px = 16 + mw + 30
    menu_small = 1920 * 0.25
    parts.append(f'<image href="{menu_png}" x="{px}" y="{y + 20}" width="{menu_small}" '
                 f'height="{1080 * 0.25}"/>')
    py = y + 330
    for who in ("tavro", "rerer"):
        wp = os.path.join(OUT, f"p_{who}.png")
        run("dwebp", "-quiet", os.path.join(UI, f"p_{who}.webp"), "-o", wp)
        for size in (96, 192):
            parts.append(f'<rect x="{px - 4}" y="{py - 4}" width="{size + 8}" height="{size + 8}" rx="18" '
                         f'fill="#1d3270" stroke="#ffd84a" stroke-width="4"/>')
            parts.append(f'<image href="{wp}" x="{px}" y="{py}" width="{size}" height="{size}"/>')
            px += size + 24
    y += ui_h
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{y}">'
           f'<defs>{"".join(filters)}</defs>{"".join(parts)}</svg>')
    sheet = os.path.join(OUT, "contact.svg")
    with open(sheet, "w", encoding="utf-8") as f:
        f.write(svg)
    run("rsvg-convert", "-o", os.path.join(OUT, "contact.png"), sheet)
    print(os.path.join(OUT, "contact.png"))


if __name__ == "__main__":
    if "--sheet" not in sys.argv[1:]:
        rasterise()
    contact_sheet()
