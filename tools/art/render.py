#!/usr/bin/env python3
"""Rasterises the game's drawings and writes a contact sheet to judge them by.

Every picture of the game is an SVG file in assets/src, drawn by hand. This script turns them into
the PNG sprites and WebP pictures the game loads (both committed, so neither the game nor CI needs
the tools), then composes build/art/contact.png: every sprite on the three race backgrounds, at the
size it has on screen and at twice that, tinted like the race tints it, with each house's chimney
point marked, plus the menu picture and the two portraits at their menu sizes. The game's icon
goes to assets/icons at every size a desktop asks for.

    python3 tools/art/render.py            # rasterise everything and write the contact sheet
    python3 tools/art/render.py --sheet    # only rewrite the contact sheet from the committed files

Needs rsvg-convert (Debian librsvg2-bin), cwebp and dwebp (Debian webp).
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
ICONS = os.path.join(ROOT, "assets", "icons")
OUT = os.path.join(ROOT, "build", "art")

# Each sprite and the world scale the race draws it at. The houses' sizes and chimney points are
# fixed by the route, which places the chimneys from them.
SPRITE_SCALE = {
    "sled": 0.64, "house1": 0.7, "house2": 0.7, "house3": 0.7, "house4": 0.7, "tree1": 0.62,
    "snowman": 0.66, "rock": 0.62, "penguin": 0.62, "log": 0.72, "goblin": 0.7, "depot": 0.72,
}
HOUSES = {
    "house1": ((200, 260), (67, 54)), "house2": ((203, 260), (55, 48)),
    "house3": ((222, 260), (90, 14)), "house4": ((178, 320), (50, 48)),
}
UI_PICTURES = {"menu_bg": (1920, 1080, 86), "p_tavro": (512, 512, 92), "p_rerer": (512, 512, 92)}
# The sizes of the hicolor icon theme that desktops and software centres look for.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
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
    os.makedirs(ICONS, exist_ok=True)
    for size in ICON_SIZES:
        run("rsvg-convert", "-w", str(size), "-h", str(size), "-o",
            os.path.join(ICONS, f"icon-{size}.png"), os.path.join(SRC, "icon.svg"))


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


# Palette entries of the race themes that the mock-up below uses: snow, snow shade, ice, ice dark,
# ice light, glow strength.
GROUND = {
    "day": ("f3f8ff", "d6e5f7", "9fd8f5", "6fb6e3", "d4f1ff", 0.0),
    "dusk": ("f6e9f0", "d9c6dc", "a7c5ec", "7b98d1", "dfe2fb", 0.55),
    "night": ("8d9cc8", "6f7db0", "365a99", "27427a", "5b80bf", 1.0),
}
HALF_W = 210.0


def _pine(x, y, s, snow):
    """The code's own pine recipe, so the sprites can be judged beside it."""
    out = [f'<g transform="translate({x} {y})">',
           f'<ellipse cx="10" cy="0" rx="{34 * s}" ry="{13.6 * s}" fill="rgb(26,38,77)" fill-opacity="0.16"/>',
           f'<g transform="scale({s})"><rect x="-7" y="-16" width="14" height="18" fill="#1b2a44"/>'
           '<rect x="-5" y="-16" width="10" height="16" fill="#7a4a2a"/>']
    for ly, w, h, green, dark in ((-14, 44, 48, "1f6f4a", "195b3d"), (-46, 36, 44, "23805a", "1d694a"),
                                  (-74, 26, 40, "2a9467", "227a55")):
        out.append(f'<path d="M{-w - 4} {ly + 3}L{w + 4} {ly + 3}L0 {ly - h - 5}Z" fill="#1b2a44"/>'
                   f'<path d="M{-w} {ly}L{w} {ly}L0 {ly - h}Z" fill="#{green}"/>'
                   f'<path d="M0 {ly}L{w} {ly}L0 {ly - h}Z" fill="#{dark}"/>'
                   f'<path d="M{-0.55 * w} {ly - 0.45 * h}L{-0.15 * w} {ly - 0.3 * h}L{0.2 * w} {ly - 0.42 * h}'
                   f'L{0.5 * w} {ly - 0.48 * h}L0 {ly - h}Z" fill="#{snow}"/>')
    out.append("</g></g>")
    return "".join(out)


def scene_band(parts, theme_index, theme, y0, height, width):
    """A mock-up of a stretch of road as the race shows it, to judge the sprites together."""
    snow, shade, ice, ice_dark, ice_light, glow = GROUND[theme]
    k = ZOOM
    cy = height / 2 / k  # world y of the road's centre line, in the band's world frame
    parts.append(f'<rect x="0" y="{y0}" width="{width}" height="{height}" fill="#{snow}"/>')
    parts.append(f'<g transform="translate(0 {y0}) scale({k})">')
    top, bottom = cy - HALF_W, cy + HALF_W
    w = width / k
    parts.append(f'<rect x="0" y="{top}" width="{w}" height="{2 * HALF_W}" fill="#{ice}"/>')
    for o, lw in ((-0.55, 10), (0.05, 16), (0.5, 7)):
        parts.append(f'<rect x="0" y="{cy + HALF_W * o - lw / 2}" width="{w}" height="{lw}" '
                     f'fill="#{ice_light}" fill-opacity="0.45"/>')
    parts.append(f'<rect x="0" y="{top}" width="{w}" height="18" fill="#{ice_dark}" fill-opacity="0.7"/>'
                 f'<rect x="0" y="{top - 4}" width="{w}" height="8" fill="#{shade}"/>'
                 f'<rect x="0" y="{top - 6}" width="{w}" height="6" fill="#{snow}"/>'
                 f'<rect x="0" y="{bottom - 1}" width="{w}" height="14" fill="#{shade}"/>'
                 f'<rect x="0" y="{bottom - 1.5}" width="{w}" height="3" fill="#{ice_dark}"/>')
    # (sprite, foot x, foot y, mirrored); feet placed the way the world view anchors each kind
    items = [
        ("house1", 330, top - 12, False), ("house3", 980, top - 12, False),
        ("house2", 640, bottom + 200, False), ("house4", 1330, bottom + 230, False),
        ("tree1", 160, top - 150, False), ("tree1", 1520, bottom + 120, False),
        ("goblin", 1180, top - 40, False), ("goblin", 420, bottom + 40, True),
        ("rock", 720, cy - 90 + 0.7 * 36, False), ("snowman", 1460, cy + 80 + 0.7 * 30, False),
        ("penguin", 940, cy + 40 + 0.7 * 22, False), ("log", 1220, cy + 60, False),
        ("depot", 1640, cy - 60 + 26, False), ("sled", 250, cy + 30 + 11.52, False),
    ]
    drawn = []
    for name, x, fy, mirrored in items:
        path = os.path.join(SPRITES, name + ".png")
        pw, ph = png_size(path)
        sc = SPRITE_SCALE[name]
        dw, dh = pw * sc, ph * sc
        top_y = fy - dh / 2 if name == "log" else fy - dh
        foot = fy if name != "log" else fy + dh / 2
        drawn.append((foot, name, x, top_y, dw, dh, mirrored))
    for px, py, ps in ((60, top - 60, 1.0), (560, top - 210, 0.9), (1080, bottom + 330, 1.1),
                       (820, top - 110, 0.8), (1750, top - 90, 1.0)):
        drawn.append((py, "pine", px, py, ps, 0, False))
    for foot, name, x, top_y, dw, dh, mirrored in sorted(drawn, key=lambda d: d[0]):
        if name == "pine":
            parts.append(f'<g filter="url(#tint{theme_index})">{_pine(x, top_y, dw, snow)}</g>')
            continue
        href = data_uri(os.path.join(SPRITES, name + ".png"))
        tr = (f"translate({x + dw / 2} {top_y}) scale(-1 1)" if mirrored
              else f"translate({x - dw / 2} {top_y})")
        parts.append(f'<g transform="{tr}"><image href="{href}" width="{dw}" height="{dh}" '
                     f'filter="url(#tint{theme_index})"/></g>')
        if glow > 0 and name.startswith("house"):
            parts.append(f'<circle cx="{x}" cy="{foot - 0.32 * dh}" r="147" fill="url(#glow)" '
                         f'opacity="{0.5 * glow}"/>')
        if glow > 0 and name == "sled":
            parts.append(f'<circle cx="{x + 30}" cy="{foot - 11.52 - 30}" r="166" fill="url(#glow)" '
                         f'opacity="{0.45 * glow}"/>')
    parts.append("</g>")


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
        scene_band(parts, ti, theme, y, 760, width)
        y += 760
    # The menu picture as a landscape phone shows it, under the menu's dark gradient with stand-ins
    # for the title and buttons, and the portraits at the card sizes the lobby and results use.
    ui_h = 640
    parts.append(f'<rect x="0" y="{y}" width="{width}" height="{ui_h}" fill="#0d1430"/>')
    mw, mh = 1040, 585
    # librsvg does not read WebP, so the committed pictures are decoded back to PNG first.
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
    glow = ('<radialGradient id="glow"><stop offset="0" stop-color="#ffb85a" stop-opacity="1"/>'
            '<stop offset="0.45" stop-color="#ffb85a" stop-opacity="0.35"/>'
            '<stop offset="1" stop-color="#ffb85a" stop-opacity="0"/></radialGradient>')
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{y}">'
           f'<defs>{glow}{"".join(filters)}</defs>{"".join(parts)}</svg>')
    sheet = os.path.join(OUT, "contact.svg")
    with open(sheet, "w", encoding="utf-8") as f:
        f.write(svg)
    run("rsvg-convert", "-o", os.path.join(OUT, "contact.png"), sheet)
    print(os.path.join(OUT, "contact.png"))


if __name__ == "__main__":
    if "--sheet" not in sys.argv[1:]:
        rasterise()
    contact_sheet()
