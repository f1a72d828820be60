#!/usr/bin/env python3
"""Lays out a page of the browser build in its folder, after the link: the program's .js and
.wasm and its files packed, each under a name that holds a hash of its content (so a browser,
its cache and the service worker never mix two versions), each with a brotli and a gzip copy
beside it for the relay to send; the page itself from its template, with the loader and the list
of what it downloads written into it; and for the game, the service worker, the web app manifest
and the home-screen icons.

    stage.py game|demo OUT_DIR SOURCE_DIR

Reads OUT_DIR/<program>.js and .wasm (the link's output) and SOURCE_DIR/assets. The game's
files come in two packs: what the main menu draws (the two fonts, cut to the characters the game
can show and the one weight it draws, and the menu's picture at a phone's size), which the page
waits for, and the rest (the race's pictures, the portraits, the font licences), which follows
once the menu is up.
"""
import gzip
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

from fontTools import subset
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

HERE = os.path.dirname(os.path.abspath(__file__))

# Every character the game may draw: its own texts (Portuguese), and the names players type,
# which may come from any Latin-script language. Cut to these, the fonts keep their features
# (kerning, ligatures) and their weight axis.
CHARACTERS = ("U+0020-007E,U+00A0-017F,U+0192,U+0218-021B,U+02C6-02DD,U+03C0,U+1E9E,"
              "U+2000-206F,U+20AC,U+2122,U+2190-2193,U+2212,U+25CF")
# Lilita's licence reserves its name: the cut copy is a modified version and takes another.
RENAMED = {"fonts/LilitaOne.ttf": "Tavro Titulo"}
# The game draws its variable body font at one weight only (UiKit::body_font): the page gets that
# instance, a static font without the outlines' variations, which the engine draws the same.
INSTANCES = {"fonts/Nunito.ttf": {"wght": 800}}
# The menu's picture at a phone's size: a quarter of the desktop's pixels and half its bytes,
# drawn from the same source.
PICTURES = {"ui/menu_bg.webp": ("src/menu_bg.svg", 1280, 720, 80)}

# The picture first: a pack that began with a font would pass for a font file with another name
# (lintian warns of one in the relay's package).
GAME_MENU = ["ui/menu_bg.webp", "fonts/LilitaOne.ttf", "fonts/Nunito.ttf"]
GAME_RACE = ["ui/p_tavro.webp", "ui/p_rerer.webp"] + [
    f"sprites/{n}.png" for n in ("sled", "house1", "house2", "house3", "house4", "tree1",
                                 "snowman", "rock", "penguin", "log", "goblin", "depot")
] + ["fonts/OFL-LilitaOne.txt", "fonts/OFL-Nunito.txt", "fonts/SOURCES.txt", "SOURCES.txt"]
DEMO_FILES = ["fonts/LilitaOne.ttf", "fonts/Nunito.ttf"]

ICONS = [("icon-192.png", 192, False), ("icon-512.png", 512, False),
         ("icon-maskable-512.png", 512, True), ("apple-touch-icon.png", 180, True)]


def digest(data):
    return hashlib.sha256(data).hexdigest()[:12]


def cut_font(path, rel):
    """The font at `path` cut to CHARACTERS, without hinting instructions (the game hints with
    FreeType's auto-hinter)."""
    opts = subset.Options()
    opts.layout_features = ["*"]
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.hinting = False
    opts.notdef_outline = True
    # The same bytes from every build: no fresh time stamp in the font's header.
    font = TTFont(path, recalcTimestamp=False)
    if rel in INSTANCES:
        instancer.instantiateVariableFont(font, INSTANCES[rel], inplace=True)
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=subset.parse_unicodes(CHARACTERS))
    sub.subset(font)
    if rel in RENAMED:
        name = RENAMED[rel]
        for rec in font["name"].names:
            if rec.nameID in (1, 4, 16, 21):
                rec.string = name
            elif rec.nameID == 6 or rec.nameID == 20:
                rec.string = name.replace(" ", "")
            elif rec.nameID == 3:
                rec.string = name + " (cut for the page)"
    with tempfile.NamedTemporaryFile(suffix=".ttf") as f:
        font.save(f.name)
        return open(f.name, "rb").read()


def picture(assets, rel):
    """A picture drawn again from its source at the page's size."""
    src, w, h, quality = PICTURES[rel]
    with tempfile.TemporaryDirectory() as tmp:
        png, webp = os.path.join(tmp, "p.png"), os.path.join(tmp, "p.webp")
        subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", png,
                        os.path.join(assets, src)], check=True)
        subprocess.run(["cwebp", "-quiet", "-q", str(quality), "-m", "6", png, "-o", webp],
                       check=True)
        return open(webp, "rb").read()


def pack(assets, files, cut):
    """One blob of the files end to end, and where each one lies in it; with `cut`, the fonts
    cut and the pictures at the page's size."""
    blob, index = bytearray(), []
    for rel in files:
        p = os.path.join(assets, rel)
        if cut and rel.endswith(".ttf"):
            data = cut_font(p, rel)
        elif cut and rel in PICTURES:
            data = picture(assets, rel)
        else:
            data = open(p, "rb").read()
        index.append([rel, len(blob), len(data)])
        blob += data
    return bytes(blob), index


class Out:
    """The page's folder: files written under hashed names, with their compressed copies; what
    was there from an earlier build under the same stem goes."""

    def __init__(self, folder):
        self.folder = folder
        self.written = []

    def put(self, stem, ext, data, compress=True):
        name = f"{stem}.{digest(data)}{ext}"
        rx = re.compile(re.escape(stem) + r"\.[0-9a-f]{12}" + re.escape(ext) + r"(\.gz|\.br)?$")
        for old in os.listdir(self.folder):
            if rx.match(old) and not old.startswith(name):
                os.remove(os.path.join(self.folder, old))
        self.plain(name, data, compress)
        return name

    def plain(self, name, data, compress=True):
        path = os.path.join(self.folder, name)
        if not (os.path.exists(path) and open(path, "rb").read() == data):
            with open(path, "wb") as f:
                f.write(data)
        if compress:
            gz = path + ".gz"
            if not os.path.exists(gz) or os.path.getmtime(gz) < os.path.getmtime(path):
                with open(gz, "wb") as f:
                    f.write(gzip.compress(data, 9, mtime=0))
                subprocess.run(["brotli", "-q", "11", "-w", "24", "-f", "-k", "-o", path + ".br",
                                path], check=True)
        self.written.append(name)
        return name


def title_svg(font_path):
    """The menu's title, ZUZIDA over TAVRO, as the title font draws it: SVG paths, so the loading
    screen shows the game's lettering before any font has arrived."""
    font = TTFont(font_path)
    cmap, glyphs = font.getBestCmap(), font.getGlyphSet()
    upm = font["head"].unitsPerEm

    def word(text, size, y):
        # In the picture's own units (the menu's pixels), so an outline's width reads as there.
        x, k, pen = 0.0, size / upm, SVGPathPen(glyphs, lambda v: f"{v:.1f}")
        for ch in text:
            g = cmap[ord(ch)]
            glyphs[g].draw(TransformPen(pen, (k, 0, 0, -k, x, y)))
            x += glyphs[g].width * k
        return f'<path d="{pen.getCommands()}"/>', x
    small, w1 = word("ZUZIDA", 58, 60)
    big, w2 = word("TAVRO", 132, 60 + 100)
    width = max(w1, w2) + 24
    return (f'<svg id="load-title" viewBox="-12 0 {width:.0f} 190" role="img" '
            f'aria-label="Zuzida Tavro">'
            f'<g class="small">{small}</g><g class="big">{big}</g></svg>')


def icons(out, svg_path):
    """The home-screen icons as PNG (phones do not all take SVG): plain ones, and full-bleed
    ones whose drawing sits inside the circle a launcher's mask keeps."""
    svg = open(svg_path, encoding="utf-8").read()
    inner = svg[svg.index(">", svg.index("<svg")) + 1:svg.rindex("</svg>")]
    bleed = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">'
             '<rect width="512" height="512" fill="#16284a"/>'
             f'<g transform="translate(64 64) scale(0.75)">{inner}</g></svg>')
    with tempfile.TemporaryDirectory() as tmp:
        src = {False: svg_path, True: os.path.join(tmp, "bleed.svg")}
        with open(src[True], "w", encoding="utf-8") as f:
            f.write(bleed)
        for name, size, full in ICONS:
            png = os.path.join(tmp, name)
            subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png,
                            src[full]], check=True)
            out.plain(name, open(png, "rb").read(), compress=False)


def page(template, config, extra):
    text = open(os.path.join(HERE, template), encoding="utf-8").read()
    loader = open(os.path.join(HERE, "loader.js"), encoding="utf-8").read()
    script = ("<script>\nvar TAVRO_PAGE = " + json.dumps(config, separators=(",", ":")) +
              ";\n" + loader + "</script>")
    text = text.replace("<!-- tavro:loader -->", script)
    for key, value in extra.items():
        text = text.replace(f"<!-- tavro:{key} -->", value)
    return text.encode()


def main():
    kind, folder, source = sys.argv[1:4]
    assets = os.path.join(source, "assets")
    program = "zuzida-tavro" if kind == "game" else "engine-demo"
    out = Out(folder)
    js = out.put(program, ".js", open(os.path.join(folder, program + ".js"), "rb").read())
    wasm = out.put(program, ".wasm", open(os.path.join(folder, program + ".wasm"), "rb").read())
    config = {"js": [js, os.path.getsize(os.path.join(folder, js))],
              "wasm": [wasm, os.path.getsize(os.path.join(folder, wasm))], "packs": []}
    groups = [("menu", GAME_MENU, True), ("race", GAME_RACE, False)] if kind == "game" else \
        [("files", DEMO_FILES, True)]
    for stem, files, needed in groups:
        blob, index = pack(assets, files, cut=kind == "game")
        name = out.put(f"{program}-{stem}", ".data", blob)
        config["packs"].append({"url": name, "size": len(blob), "files": index,
                                "needed": needed})
    extra = {}
    if kind == "game":
        icons(out, os.path.join(HERE, "icon.svg"))
        for name in ("manifest.webmanifest", "icon.svg"):
            out.plain(name, open(os.path.join(HERE, name), "rb").read(), compress=False)
        versioned = [js, wasm] + [p["url"] for p in config["packs"]] + \
            [n for n, _, _ in ICONS] + ["manifest.webmanifest", "icon.svg"]
        version = digest("\n".join(versioned).encode())
        config["version"] = version
        config["worker"] = "sw.js"
        extra["title"] = title_svg(os.path.join(assets, "fonts/LilitaOne.ttf"))
        index = page("game.html", config, extra)
        sw = open(os.path.join(HERE, "sw.js"), encoding="utf-8").read()
        sw = sw.replace("'%VERSION%'", json.dumps(version))
        sw = sw.replace("['%FILES%']", json.dumps(["./"] + versioned))
        out.plain("sw.js", sw.encode(), compress=False)
        out.plain("index.html", index)
        # Every file the page is served with, compressed copies included, one a line: what a
        # package of the page installs (the folder also holds the developer pages and tools).
        served = []
        for name in out.written:
            served += [n for n in (name, name + ".gz", name + ".br")
                       if os.path.exists(os.path.join(folder, n))]
        with open(os.path.join(folder, "page-files.txt"), "w", encoding="utf-8") as f:
            f.write("".join(n + "\n" for n in served))
    else:
        out.plain("engine-demo.html", page("shell.html", config, extra))
    total = config["js"][1] + config["wasm"][1] + sum(
        p["size"] for p in config["packs"] if p["needed"])
    print(f"stage: {kind}: {' '.join(out.written)}; {total} bytes before the first frame")
    return 0


if __name__ == "__main__":
    sys.exit(main())
