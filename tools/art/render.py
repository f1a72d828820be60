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

import base64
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


def data_uri(path, mime="image/png"):
    # librsvg only follows links into the sheet's own folder, so the pictures travel inline.
    with open(path, "rb") as f:
        return f"data:{mime};base64," + base64.b64encode(f.read()).decode("ascii")


def sprite_row(parts, theme_index, mag, base_y):
    """One row of every sprite at `mag` times its screen size, feet on base_y."""
    x = 16.0
    for name, k in SPRITE_SCALE.items():
        path = os.path.join(SPRITES, name + ".png")
        w, h = png_size(path)
        s = k * ZOOM * mag
        dw, dh = w * s, h * s
        copies = [False, True] if name in ("goblin", "penguin") else [False]
        for mirrored in copies:
            img = (f'<image href="{data_uri(path)}" x="0" y="0" width="{dw:.1f}" height="{dh:.1f}" '
                   f'filter="url(#tint{theme_index})"/>')
            if mirrored:  # goblins below the road and penguins walking down the screen
                tr = f"translate({x + dw:.1f} {base_y - dh:.1f}) scale(-1 1)"
            else:
                tr = f"translate({x:.1f} {base_y - dh:.1f})"
            parts.append(f'<g transform="{tr}">{img}</g>')
            if name in HOUSES:
                cx, cy = HOUSES[name][1]
                parts.append(f'<circle cx="{x + cx * s:.1f}" cy="{base_y - dh + cy * s:.1f}" r="{2 * mag}" '
                             f'fill="none" stroke="#ff00aa" stroke-width="{0.6 * mag}"/>')
            x += dw + 12 * mag


def contact_sheet():
    os.makedirs(OUT, exist_ok=True)
    width = 2900
    parts, filters = [], []
    y = 0
    for ti, (theme, bg, tint) in enumerate(THEMES):
        filters.append(
            f'<filter id="tint{ti}" color-interpolation-filters="sRGB"><feColorMatrix type="matrix" '
            f'values="{tint[0]} 0 0 0 0 0 {tint[1]} 0 0 0 0 0 {tint[2]} 0 0 0 0 0 1 0"/></filter>')
        band_h = 640
        parts.append(f'<rect x="0" y="{y}" width="{width}" height="{band_h}" fill="#{bg}"/>')
        parts.append(f'<text x="12" y="{y + 26}" font-family="sans-serif" font-size="20" '
                     f'fill="#1b2a44">{theme}: screen size at zoom {ZOOM} (top) and twice that</text>')
        sprite_row(parts, ti, 1.0, y + 220)
        sprite_row(parts, ti, 2.0, y + 620)
        y += band_h
    # The menu picture as a landscape phone shows it, under the menu's dark gradient with stand-ins
    # for the title and buttons, and the portraits at the card sizes the lobby and results use.
    ui_h = 640
    parts.append(f'<rect x="0" y="{y}" width="{width}" height="{ui_h}" fill="#0d1430"/>')
    mw, mh = 1040, 585
    menu = data_uri(os.path.join(UI, "menu_bg.webp"), "image/webp")
    if not _webp_in_svg_ok():
        png = os.path.join(OUT, "menu_bg.png")
        run("dwebp", "-quiet", os.path.join(UI, "menu_bg.webp"), "-o", png)
        menu = data_uri(png)
    parts.append(f'<image href="{menu}" x="16" y="{y + 20}" width="{mw}" height="{mh}"/>')
    parts.append(
        '<defs><linearGradient id="dim" x1="0" x2="1" y1="0" y2="0">'
        '<stop offset="0" stop-color="#0d1438" stop-opacity="0.92"/>'
        '<stop offset="0.75" stop-color="#0d1438" stop-opacity="0"/></linearGradient></defs>'
        f'<rect x="16" y="{y + 20}" width="{mw}" height="{mh}" fill="url(#dim)"/>')
    bx = 60
    parts.append(f'<text x="{bx}" y="{y + 110}" font-family="sans-serif" font-weight="bold" font-size="34" '
                 f'fill="#ffffff">ZUZIDA</text><text x="{bx}" y="{y + 190}" font-family="sans-serif" '
                 f'font-weight="bold" font-size="80" fill="#ffd84a" stroke="#8b1a2b" stroke-width="4">TAVRO</text>')
    for i, col in enumerate(("#ffd84a", "#2fb36b", "#2f7cf6", "#1d3270")):
        parts.append(f'<rect x="{bx}" y="{y + 250 + i * 70}" width="360" height="56" rx="14" fill="{col}"/>')
    px = 16 + mw + 30
    parts.append(f'<image href="{menu}" x="{px}" y="{y + 20}" width="480" height="270"/>')
    py = y + 330
    for who in ("tavro", "rerer"):
        png = os.path.join(OUT, f"p_{who}.png")
        run("dwebp", "-quiet", os.path.join(UI, f"p_{who}.webp"), "-o", png)
        for size in (96, 192):
            parts.append(f'<rect x="{px - 4}" y="{py - 4}" width="{size + 8}" height="{size + 8}" rx="18" '
                         f'fill="#1d3270" stroke="#ffd84a" stroke-width="4"/>')
            parts.append(f'<image href="{data_uri(png)}" x="{px}" y="{py}" width="{size}" height="{size}"/>')
            px += size + 24
    y += ui_h
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{y}">'
           f'<defs>{"".join(filters)}</defs>{"".join(parts)}</svg>')
    sheet = os.path.join(OUT, "contact.svg")
    with open(sheet, "w", encoding="utf-8") as f:
        f.write(svg)
    run("rsvg-convert", "-o", os.path.join(OUT, "contact.png"), sheet)
    print(os.path.join(OUT, "contact.png"))


def _webp_in_svg_ok():
    return False


if __name__ == "__main__":
    if "--sheet" not in sys.argv[1:]:
        rasterise()
    contact_sheet()
