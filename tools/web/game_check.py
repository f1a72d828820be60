#!/usr/bin/env python3
"""The game page as a phone would get it: a relay started here with --web serves the browser
build, headless Chromium opens it, and the page is checked through the DevTools protocol.

    game_check.py CHECK RELAY WEB_DIR OUT_DIR

Each check prints what it found, one fact a line, and exits with status 0 when it saw them all:

  page    OUT_DIR/menu.png (the first menu, 1280x720) and
            first_frame_ms N   navigation to the first menu frame
            race_over          an autoplayed local race (?autotest=1&mode=local) reached its results
            settings_kept      after a reload, the settings file the race saved is still there
  online  two pages, each with storage of its own, race each other through the relay:
            room CODE          the first page created a room
            both_results       the second page, opened at the room's join link (?sala=CODE),
                               raced with it and both reached the results
            ranked_once        the relay's ranking holds that race exactly once
  touch   a local race played by synthetic touches (Input.dispatchTouchEvent):
            steered            one finger on the left half steers
            steer_and_aim      a second finger on the right half aims while the first still steers
            thrown             lifting the second finger throws a gift, the first still steering
  shape   the page on a phone's screen (Emulation.setDeviceMetricsOverride):
            turn_hint          held upright, the page asks to be turned ("Gire o celular")
            canvas_follows     turned sideways, the hint goes and the canvas takes the new size
            back_pauses        the back gesture (the browser's history going back) pauses a race
            stays_on_page      and the page stays where it is, for the next back too
            menu_back_leaves   on the main menu, back leaves the page for the one before it
  watch   a run shared as a link:
            ranked             an autoplayed solo race on the relay's seed was ranked
            watching           a fresh page opened at that run's watch link (?assistir=ID)
                               went straight into watching it (OUT_DIR/watch.png)
"""
import base64
import json
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp_shot  # noqa: E402

# Console lines by the session they came from (one list per page).
consoles = {}
_read = cdp_shot.Browser._read


def _read_and_listen(self):
    m = _read(self)
    if m.get("method") == "Runtime.consoleAPICalled":
        line = " ".join(str(a.get("value", "")) for a in m["params"]["args"])
        consoles.setdefault(m.get("sessionId"), []).append(line)
    return m


cdp_shot.Browser._read = _read_and_listen


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(test, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        v = test()
        if v:
            return v
        time.sleep(step)
    return None


class Page:
    """One tab; `own_storage` gives it a browser context of its own (its own IndexedDB)."""

    def __init__(self, b, width=1280, height=720, own_storage=False):
        self.b = b
        extra = {}
        if own_storage:
            extra["browserContextId"] = b.call("Target.createBrowserContext")["browserContextId"]
        t = b.call("Target.createTarget", url="about:blank", **extra)["targetId"]
        self.s = b.call("Target.attachToTarget", targetId=t, flatten=True)["sessionId"]
        self.metrics(width, height)
        self.call("Runtime.enable")
        self.call("Page.enable")

    def call(self, method, **params):
        return self.b.call(method, self.s, **params)

    def metrics(self, width, height, mobile=False, scale=1):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def evaluate(self, expr):
        r = self.call("Runtime.evaluate", expression=expr, returnByValue=True)
        return r.get("result", {}).get("value")

    def console(self):
        return consoles.setdefault(self.s, [])

    def open(self, url):
        self.console().clear()
        self.call("Page.navigate", url=url)
        return wait_for(lambda: self.evaluate("window.tavroFirstFrame || 0"), 60)

    def line(self, pattern, seconds):
        """The first console line that matches `pattern`, waiting up to `seconds`. Console lines
        arrive with the answers to calls: each look asks the page something."""
        rx = re.compile(pattern)

        def look():
            self.evaluate("1")
            return next((ln for ln in self.console() if rx.search(ln)), None)
        return wait_for(look, seconds)

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in points.items()])


# The main menu as a returning player finds it: a fresh page's first launch is the guided race,
# which the driver, on and idle here, leaves out.
MENU = "?autotest=1&mode=menu&test_secs=86400&shot_every=86400"


def check_page(b, base, out):
    facts = []
    p = Page(b)
    first = p.open(base + MENU)
    if first:
        facts.append(f"first_frame_ms {first:.0f}")
        time.sleep(2)
        shot = p.call("Page.captureScreenshot", format="png")["data"]
        with open(os.path.join(out, "menu.png"), "wb") as f:
            f.write(base64.b64decode(shot))
    p.open(base + "?autotest=1&mode=local&route=0&shot_every=2&test_secs=400&race_secs=20")
    if p.line(r"over=true", 300):
        facts.append("race_over")
    # What the race saved (its best score) is read back after a reload without any parameters:
    # from the browser's storage, not from the page's memory.
    time.sleep(1)
    p.open(base)
    text = p.evaluate("(function(){try{return FS.readFile('/tavro/settings.cfg',"
                      "{encoding:'utf8'})}catch(e){return ''}})()") or ""
    if "best" in text and "score" in text:
        facts.append("settings_kept")
    else:
        print("game_check: after a reload the settings were " + json.dumps(text), file=sys.stderr)
    return facts, 3, [p]


def check_online(b, base, out, db):
    facts = []
    race = "autotest=1&test_secs=600&race_secs=20&shot_every=10"
    a, c = Page(b, own_storage=True), Page(b, own_storage=True)
    a.open(f"{base}?{race}&mode=online_create&name=Ana")
    room = a.line(r"\[autotest\] ROOM [A-Z]{4}$", 60)
    if not room:
        return facts, 3, [a, c]
    code = room.split()[-1]
    facts.append(f"room {code}")
    # The joiner has no code of its own: the link's room is the one it joins.
    c.open(f"{base}?sala={code}&{race}&mode=online_join&name=Bia")
    if a.line(r"\[autotest\] results", 240) and c.line(r"\[autotest\] results", 60):
        facts.append("both_results")

    def ranked():
        with urllib.request.urlopen(base + "health", timeout=5) as r:
            return json.load(r).get("reports_ranked", 0) >= 1
    if not wait_for(ranked, 60, 0.5):
        with urllib.request.urlopen(base + "health", timeout=5) as r:
            print("game_check: the relay says " + r.read().decode(), file=sys.stderr)
    else:
        time.sleep(2)  # a second report of the same race, if one came, would be ranked by now
        con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
        rows = con.execute("SELECT COUNT(*) FROM scores").fetchone()[0]
        con.close()
        if rows == 1:
            facts.append("ranked_once")
        else:
            print(f"game_check: the ranking holds {rows} rows", file=sys.stderr)
    return facts, 3, [a, c]


def check_touch(b, base, out):
    facts = []
    p = Page(b)
    p.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    p.open(base + "?autotest=1&mode=local&route=0&hands=1&race_secs=90&test_secs=600"
           "&shot_every=60")

    def hands():
        out = []
        for ln in p.console():
            m = re.search(r"hands steer=(-?[\d.]+),(-?[\d.]+) aim=(\d) gifts=(\d+)", ln)
            if m:
                out.append((float(m[1]), float(m[2]), m[3] == "1", int(m[4])))
        return out
    if not p.line(r"\[autotest\] hands ", 60):
        return facts, 3, [p]
    time.sleep(0.5)
    gifts = hands()[-1][3]
    left, right = (300.0, 450.0), (900.0, 380.0)
    p.touch("touchStart", {1: left})
    for dx in (30, 60, 90, 120):  # a finger moves in steps, not in one jump
        time.sleep(0.05)
        p.touch("touchMove", {1: (left[0] + dx, left[1])})
    steer = (left[0] + 120, left[1])
    if wait_for(lambda: p.evaluate("1") and any(h[0] > 0.3 for h in hands()), 5):
        facts.append("steered")
    p.touch("touchStart", {1: steer, 2: right})
    for d in (30, 60, 90, 120):
        time.sleep(0.05)
        aim = (right[0] + d * 0.3, right[1] - d)
        p.touch("touchMove", {1: steer, 2: aim})
    if wait_for(lambda: p.evaluate("1") and any(h[0] > 0.3 and h[2] for h in hands()), 5):
        facts.append("steer_and_aim")
    p.touch("touchEnd", {2: aim})  # the second finger lifts; the first stays
    if wait_for(lambda: p.evaluate("1") and any(h[0] > 0.3 and not h[2] and h[3] < gifts
                                                 for h in hands()), 5):
        facts.append("thrown")
    p.touch("touchEnd", {1: steer})
    if len(facts) < 3:
        print("game_check: controls seen: " + json.dumps(hands()), file=sys.stderr)
    return facts, 3, [p]


def check_shape(b, base, out):
    facts = []
    p = Page(b)
    p.open(base)
    hint = "getComputedStyle(document.getElementById('turn')).display"
    p.metrics(390, 844, mobile=True, scale=2)
    if wait_for(lambda: p.evaluate(hint) != "none" and
                p.evaluate("document.getElementById('turn').textContent") == "Gire o celular", 5):
        facts.append("turn_hint")
    p.metrics(844, 390, mobile=True, scale=2)
    size = ("[innerWidth, innerHeight, document.getElementById('canvas').clientWidth,"
            " document.getElementById('canvas').clientHeight,"
            " document.getElementById('canvas').width, document.getElementById('canvas').height]")

    def follows():
        w, h, cw, ch, pw, ph = p.evaluate(size)
        # The canvas fills the window, and its drawing buffer is at least the window's size.
        return p.evaluate(hint) == "none" and (cw, ch) == (w, h) == (844, 390) and \
            pw >= cw and ph >= ch and abs(pw / cw - ph / ch) < 0.02
    if wait_for(follows, 10):
        facts.append("canvas_follows")
    else:
        print(f"game_check: window and canvas {p.evaluate(size)}", file=sys.stderr)

    p.metrics(1280, 720)
    url = base + "?autotest=1&mode=solo_pilot&route=0&race_secs=90&test_secs=600&shot_every=60"
    p.open(url)
    if p.line(r"\[autotest\] race ", 60):
        time.sleep(4)  # past the countdown
        p.evaluate("history.back()")
        if p.line(r"\[autotest\] paused 1", 10):
            facts.append("back_pauses")
        time.sleep(0.5)
        p.evaluate("history.back()")
        time.sleep(1)
        if p.evaluate("location.href") == url and p.evaluate("window.tavroFirstFrame || 0"):
            facts.append("stays_on_page")
    # On the main menu, back is the game's quit: the page goes back to the one before it instead
    # of stopping its program.
    p.open(base + MENU)
    time.sleep(2)
    p.evaluate("history.back()")
    if wait_for(lambda: p.evaluate("location.href") != base + MENU, 10):
        facts.append("menu_back_leaves")
    return facts, 5, [p]


def check_watch(b, base, out, db):
    facts = []
    a = Page(b, own_storage=True)
    a.open(base + "?autotest=1&mode=solo_pilot&route=0&race_secs=20&test_secs=400&shot_every=60")

    def ranked():
        with urllib.request.urlopen(base + "health", timeout=5) as r:
            return json.load(r).get("reports_ranked", 0) >= 1
    if not wait_for(ranked, 120, 0.5):
        return facts, 2, [a]
    facts.append("ranked")
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    run = con.execute("SELECT id FROM scores").fetchone()[0]
    con.close()
    # Another phone, storage of its own, opens only the link: no code, no menu.
    w = Page(b, own_storage=True)
    w.open(f"{base}?assistir={run}&autotest=1&mode=menu&test_secs=400&shot_every=60")
    if w.line(r"\[autotest\] race watch", 60):
        facts.append("watching")
        time.sleep(5)  # past the countdown
        shot = w.call("Page.captureScreenshot", format="png")["data"]
        with open(os.path.join(out, "watch.png"), "wb") as f:
            f.write(base64.b64decode(shot))
    return facts, 2, [a, w]


def main():
    check, relay_bin, web_dir, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    port = free_port()
    facts, want, pages = [], 1, []
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        db = tmp + "/r.db"
        quiet = [] if os.environ.get("GAME_CHECK_RELAY_LOG") else ["--quiet"]
        relay = subprocess.Popen([relay_bin, "--port", str(port), "--db", db, "--web", web_dir]
                                 + quiet)
        try:
            base = f"http://127.0.0.1:{port}/"
            if not wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 10):
                print("game_check: the relay did not start", file=sys.stderr)
                return 1
            b = cdp_shot.Browser(tmp + "/profile")
            try:
                if check == "page":
                    facts, want, pages = check_page(b, base, out)
                elif check == "online":
                    facts, want, pages = check_online(b, base, out, db)
                elif check == "touch":
                    facts, want, pages = check_touch(b, base, out)
                elif check == "shape":
                    facts, want, pages = check_shape(b, base, out)
                elif check == "watch":
                    facts, want, pages = check_watch(b, base, out, db)
                else:
                    print(f"game_check: no check named {check}", file=sys.stderr)
                    return 2
            finally:
                b.close()
        finally:
            relay.terminate()
            relay.wait(10)
    for f in facts:
        print(f)
    if len(facts) != want:
        for i, p in enumerate(pages):
            print(f"game_check: page {i}, last console lines:\n  " +
                  "\n  ".join(p.console()[-15:]), file=sys.stderr)
    return 0 if len(facts) == want else 1


if __name__ == "__main__":
    sys.exit(main())
