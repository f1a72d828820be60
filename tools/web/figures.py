#!/usr/bin/env python3
"""The browser build's figures, measured here: what a phone downloads, how soon the page shows its
menu on a phone's link, how long its frames take on a phone's processor, and a race's frame work
beside the desktop game's on the same route and seed.

    figures.py RELAY WEB_DIR [--game BUILD/bin/zuzida-tavro] [--loads N] [--race-secs S]
               [--only transfer,link,cpu,race]

Prints one figure a line:
  transfer FILE BYTES          what a first visit moves over the wire, file by file (as Chromium
                               asks: brotli or gzip), and transfer_total
  link_cold_ms / link_warm_ms  at 1.6 Mbit/s down, 750 kbit/s up, 150 ms latency (a phone's 4G
                               on a bad day), navigation to the first menu frame and to the first
                               complete one (every picture of the menu drawn: the first frame of a
                               screencast that stays like the settled menu), min/median/max over N
                               loads; cold: a new profile, nothing cached; warm: the same page
                               loaded again
  cpu6_* / cpu4_*              under Chromium's processor throttling at rates 6 and 4: each
                               stretch's longest frame (the game's own frame log: its work on the
                               page's main thread) and the frames over 50 ms
  web_frame_ms, native_frame_work_ms, frame_work_ratio
                               a race's mean frame work on the page (its frame log) and in the
                               desktop game under Xvfb without waiting for the display (--game),
                               and the one over the other; the drawing itself happens in the
                               browser's graphics process, the desktop's in Mesa on its own thread
"""
import argparse
import base64
import os
import re
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp_shot  # noqa: E402

SEED = 4242
ROUTE = 0
# A phone's 4G on a bad day: 1.6 Mbit/s down, 750 kbit/s up, 150 ms of latency.
LINK = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8,
        "uploadThroughput": 750e3 / 8}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def png_pixels(data):
    """(width, height, rows of RGB triples) of an 8-bit RGB or RGBA PNG without interlacing."""
    pos, idat, w, h, kind = 8, b"", 0, 0, 2
    while pos < len(data):
        n, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            w, h, depth, kind = struct.unpack(">IIBB", body[:10])
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 4 if kind == 6 else 3
    raw, stride, prev, rows = zlib.decompress(idat), w * bpp, bytearray(w * bpp), []
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def cells(picture, size=5):
    """The picture's mean colours in cells of size x size pixels."""
    w, h, rows = picture
    out = []
    for y0 in range(0, h - size + 1, size):
        for x0 in range(0, w - size + 1, size):
            s = [0, 0, 0]
            for y in range(y0, y0 + size):
                for p in rows[y][x0:x0 + size]:
                    s[0] += p[0]
                    s[1] += p[1]
                    s[2] += p[2]
            out.append(tuple(v / (size * size) for v in s))
    return out


def differing(a, b, tolerance=24):
    off = sum(1 for p, q in zip(a, b) if max(abs(x - y) for x, y in zip(p, q)) > tolerance)
    return off / max(1, len(a))


class Tab:
    def __init__(self, b, width=844, height=390):
        self.b = b
        t = b.call("Target.createTarget", url="about:blank")["targetId"]
        self.s = b.call("Target.attachToTarget", targetId=t, flatten=True)["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Network.enable")
        self.lines = []
        b.listen(self._hear)

    def _hear(self, m):
        if m.get("sessionId") != self.s:
            return
        if m["method"] == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", "")) for a in m["params"]["args"])
            self.lines.append((m["params"]["timestamp"], text))
        elif m["method"] == "Page.screencastFrame":
            self.b.send("Page.screencastFrameAck", self.s, sessionId=m["params"]["sessionId"])

    def call(self, method, **params):
        return self.b.call(method, self.s, **params)

    def evaluate(self, expr):
        return self.call("Runtime.evaluate", expression=expr,
                         returnByValue=True).get("result", {}).get("value")

    def wait_line(self, pattern, seconds):
        rx = re.compile(pattern)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(rx.search(t) for _, t in self.lines):
                return True
            self.b.pump(0.1)
        return False


def menu_times(tab, url, settle=4.0):
    """Navigation to the first menu frame and to the first complete one, in ms: the screencast's
    first frame from which on every frame looks like the settled menu (snow falls: a few cells
    may differ)."""
    frames = []

    def keep(m):
        if m.get("sessionId") == tab.s and m["method"] == "Page.screencastFrame":
            frames.append((m["params"]["metadata"]["timestamp"] * 1000, m["params"]["data"]))
    tab.b.listen(keep)
    tab.call("Page.startScreencast", format="png", maxWidth=211, maxHeight=98)
    tab.call("Page.navigate", url=url)
    first = cdp_shot.first_frame(tab.b, tab.s, 120)
    if not first:
        tab.call("Page.stopScreencast")
        tab.b._listeners.remove(keep)
        return None, None
    origin = tab.evaluate("performance.timeOrigin")
    tab.b.pump(settle)
    tab.call("Page.stopScreencast")
    tab.b._listeners.remove(keep)
    if not frames:
        return first, None
    def look(i):
        return cells(png_pixels(base64.b64decode(frames[i][1])))
    final = look(-1)
    # Once complete, the menu stays so: the first such frame is found by halving.
    lo = next((i for i, (ts, _) in enumerate(frames) if ts - origin >= first - 20), len(frames))
    hi = len(frames) - 1
    while lo < hi:
        mid = (lo + hi) // 2
        if differing(look(mid), final) > 0.04:
            lo = mid + 1
        else:
            hi = mid
    return first, frames[hi][0] - origin


def spread(values):
    values = [v for v in values if v]
    if not values:
        return "none"
    return f"{min(values):.0f}/{statistics.median(values):.0f}/{max(values):.0f}"


def transfer(base, tmp):
    b = cdp_shot.Browser(tmp + "/transfer")
    sizes, names = {}, {}
    try:
        tab = Tab(b)

        def note(m):
            if m.get("sessionId") != tab.s:
                return
            p = m["params"]
            if m["method"] == "Network.responseReceived":
                names[p["requestId"]] = p["response"]["url"]
            elif m["method"] == "Network.loadingFinished":
                sizes[p["requestId"]] = p["encodedDataLength"]
        b.listen(note)
        tab.call("Page.navigate", url=base)
        cdp_shot.first_frame(b, tab.s, 60)
        b.pump(4)
    finally:
        b.close()
    total = 0
    by_file = {}
    for rid, n in sizes.items():
        name = names.get(rid, "?").split("?")[0].rsplit("/", 1)[-1] or "index.html"
        by_file[name] = by_file.get(name, 0) + n
    for name, n in sorted(by_file.items(), key=lambda kv: -kv[1]):
        print(f"transfer {name} {n}")
        total += n
    print(f"transfer_total {total}")


def link(base, tmp, loads):
    cold, warm, cold_done, warm_done = [], [], [], []
    for i in range(loads):
        b = cdp_shot.Browser(f"{tmp}/link{i}")
        try:
            tab = Tab(b)
            tab.call("Network.emulateNetworkConditions", **LINK)
            f, c = menu_times(tab, base)
            cold.append(f)
            cold_done.append(c)
            # Again in the same profile: what a second visit waits for.
            tab.call("Page.navigate", url="about:blank")
            b.pump(1)
            f, c = menu_times(tab, base)
            warm.append(f)
            warm_done.append(c)
        finally:
            b.close()
    print(f"link_cold_ms first {spread(cold)} complete {spread(cold_done)} over {loads} loads")
    print(f"link_warm_ms first {spread(warm)} complete {spread(warm_done)} over {loads} loads")


def frame_log(tab):
    text = tab.evaluate("(function(){try{return FS.readFile('/tmp/frames.txt',"
                       "{encoding:'utf8'})}catch(e){return ''}})()") or ""
    out = []
    for ln in text.splitlines():
        parts = ln.split()
        if len(parts) >= 4 and parts[3] == "0":
            out.append((int(parts[0]), float(parts[1])))
    return out


# Counts the page's animation frames and notes, for each line the game prints, how many there had
# been since its first frame: the game draws one frame per animation frame, so that is about the
# index its frame log gives the frame that printed the line.
FRAME_COUNTER = """
window.tavroRaf = 0; window.tavroLines = [];
(function tick() { window.tavroRaf++; requestAnimationFrame(tick); })();
var firstAt = null;
Object.defineProperty(window, 'tavroFirstFrame', { configurable: true,
  get: function () { return firstAt && firstAt.t; },
  set: function (t) { firstAt = { t: t, raf: window.tavroRaf }; } });
var log = console.log;
console.log = function (text) {
  if (firstAt) window.tavroLines.push([window.tavroRaf - firstAt.raf, String(text)]);
  return log.apply(console, arguments);
};
"""


def cpu(base, tmp, rate, race_secs):
    """Each stretch's longest frame under processor throttling: the first frame, the menu until
    the race starts, the race, the results after it; and the route screen on a run of its own."""
    runs = {
        "race": f"?autotest=1&mode=local&route={ROUTE}&seed={SEED}&race_secs={race_secs:g}"
                f"&test_secs={race_secs + 14:g}&shot_every=86400&frame_log=/tmp/frames.txt",
        "routes": "?autotest=1&mode=routes&test_secs=8&shot_every=86400"
                  "&frame_log=/tmp/frames.txt",
    }
    for name, query in runs.items():
        b = cdp_shot.Browser(f"{tmp}/cpu{rate}{name}")
        try:
            tab = Tab(b)
            tab.call("Page.addScriptToEvaluateOnNewDocument", source=FRAME_COUNTER)
            tab.call("Emulation.setCPUThrottlingRate", rate=rate)
            tab.call("Page.navigate", url=base + query)
            if not cdp_shot.first_frame(b, tab.s, 120):
                print(f"cpu{rate}_{name} no first frame")
                continue
            done = tab.wait_line(r"\[frames\]", race_secs + 120)
            frames = frame_log(tab)
            marks = tab.evaluate("window.tavroLines") or []
        finally:
            b.close()
        if not done or not frames:
            print(f"cpu{rate}_{name} no frame log")
            continue
        # Where each stretch begins, by the lines the game printed.
        starts = [("menu", 1)]
        for label, pattern in (("race", r"\[autotest\] race "), ("results", r"\[autotest\] results")):
            at = next((i for i, text in marks if re.search(pattern, text)), None)
            if at is not None:
                starts.append((label, max(1, at - 1)))
        parts = [f"first {frames[0][1]:.0f} ms"]
        for k, (label, start) in enumerate(starts):
            end = starts[k + 1][1] if k + 1 < len(starts) else len(frames) + 1
            span = [f for f in frames if start <= f[0] < end]
            if span:
                worst = max(span, key=lambda f: f[1])
                parts.append(f"{label} worst {worst[1]:.0f} ms (#{worst[0]})")
        over = [f"#{i} {ms:.0f}" for i, ms in frames[1:] if ms > 50]
        print(f"cpu{rate}_{name} {', '.join(parts)}; {len(over)} over 50 ms after the first: "
              f"{' '.join(over[:12])} ({len(frames)} frames)")


def race(relay_base, tmp, game, race_secs):
    query = (f"autotest=1&mode=solo_pilot&route={ROUTE}&seed={SEED}&race_secs={race_secs:g}"
             f"&test_secs={race_secs + 8:g}&shot_every=86400")
    b = cdp_shot.Browser(tmp + "/race")
    web = None
    try:
        tab = Tab(b, 1280, 720)
        tab.call("Page.navigate", url=f"{relay_base}?{query}&frame_log=/tmp/frames.txt")
        if tab.wait_line(r"\[frames\]", race_secs + 120):
            line = next(t for _, t in tab.lines if "[frames]" in t)
            m = re.search(r"\(mean ([\d.]+) ms\)", line)
            web = float(m[1]) if m else None
            print(f"web_frame_ms {web} ({line})")
    finally:
        b.close()
    if not game or not shutil.which("xvfb-run"):
        return
    # Without waiting for the display (SDL_RENDER_VSYNC=0): a frame's work alone, as the page's
    # log counts it.
    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", SDL_RENDER_VSYNC="0",
               XDG_DATA_HOME=tmp + "/data", TAVRO_SERVER="ws://127.0.0.1:9/ws",
               TAVRO_SHOTS=tmp + "/shots", TAVRO_FRAME_LOG=tmp + "/native_frames.txt")
    for kv in query.split("&"):
        k, v = kv.split("=")
        env["TAVRO_" + k.upper()] = v
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", game], env=env,
                         capture_output=True, text=True, timeout=race_secs + 120).stdout
    line = next((ln for ln in out.splitlines() if "[frames]" in ln), "")
    m = re.search(r"\(mean ([\d.]+) ms\)", line)
    native = float(m[1]) if m else None
    print(f"native_frame_work_ms {native} ({line})")
    if web and native:
        print(f"frame_work_ratio {web / native:.2f} (the page's frame work / the desktop's)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("relay")
    ap.add_argument("web")
    ap.add_argument("--game")
    ap.add_argument("--loads", type=int, default=5)
    ap.add_argument("--race-secs", type=float, default=25)
    ap.add_argument("--only", default="transfer,link,cpu,race")
    a = ap.parse_args()
    only = set(a.only.split(","))

    port = free_port()
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        relay = subprocess.Popen([a.relay, "--port", str(port), "--db", tmp + "/r.db", "--quiet",
                                  "--web", a.web])
        try:
            base = f"http://127.0.0.1:{port}/"
            deadline = time.monotonic() + 10
            while socket.socket().connect_ex(("127.0.0.1", port)) != 0:
                if time.monotonic() > deadline:
                    print("figures: the relay did not start", file=sys.stderr)
                    return 1
                time.sleep(0.05)
            if "transfer" in only:
                transfer(base, tmp)
            if "link" in only:
                link(base, tmp, a.loads)
            if "cpu" in only:
                for rate in (6, 4):
                    cpu(base, tmp, rate, 12)
            if "race" in only:
                race(base, tmp, a.game, a.race_secs)
        finally:
            relay.terminate()
            relay.wait(10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
