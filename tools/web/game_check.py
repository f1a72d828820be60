#!/usr/bin/env python3
"""The game page as a phone would get it: a relay started here with --web serves the browser
build, a headless browser opens it, and the page is checked: Chromium through the DevTools
protocol, Firefox and WebKit through their WebDriver interfaces (tools/web/webdriver.py). Every
wait is for something the page does (a DevTools event, a line the game prints, the page's
state), each within a bound.

    game_check.py CHECK RELAY WEB_DIR OUT_DIR

Each check prints what it found, one fact a line, and exits with status 0 when it saw them all:

  page     OUT_DIR/menu.png (the first menu, 1280x720, every picture in) and
             first_frame_ms N   navigation to the first menu frame
             race_over          an autoplayed local race (?autotest=1&mode=local) reached its results
             settings_kept      after a reload, the settings file the race saved is still there
  online   two pages, each with storage of its own, race each other through the relay:
             room CODE          the first page created a room
             both_results       the second page, opened at the room's join link (?sala=CODE),
                                raced with it and both reached the results
             ranked_once        the relay's ranking holds that race exactly once
  cluster  the same through HAProxy routing by room code onto two relays (--by-room) sharing a
           Redis and the ranking's file, which serve the page too; besides those facts:
             one_instance       the two pages raced on one relay: no race frame crossed through
                                Redis (the relays' /metrics)
  touch    a local race played by synthetic touches (Input.dispatchTouchEvent):
             steered            one finger on the left half steers
             steer_and_aim      a second finger on the right half aims while the first still steers
             thrown             lifting the second finger throws a gift, the first still steering
  shape    the page on a phone's screen (Emulation.setDeviceMetricsOverride):
             turn_hint          held upright, the page asks to be turned ("Gire o celular")
             canvas_follows     turned sideways, the hint goes and the canvas takes the new size
             back_pauses        the back gesture (the browser's history going back) pauses a race
             stays_on_page      and the page stays where it is, for the next back too
             menu_back_leaves   on the main menu, back leaves the page for the one before it
  offline  loaded once, then the relay stops:
             offline_ready      the service worker holds this version's files
             installable        Chromium finds nothing missing for installing the page
             offline_menu       a reload without the relay shows the menu
             offline_race_over  and a local race plays to its results
  download the program's file cannot be fetched:
             tried_again        the page asked for it again by itself, a few times
             retry_shown        then it said so, in Portuguese, with a button to try again
             recovered          the file back, the button loads the game
  watch    a run shared as a link:
             ranked             an autoplayed solo race on the relay's seed was ranked
             watching           a fresh page opened at that run's watch link (?assistir=ID) went
                                straight into watching it (OUT_DIR/watch.png)
  firefox, webkit, webkit_nogl (WebKit without WebGL: no_webgl, its software drawing)
             menu_drawn         the first menu, every picture in (OUT_DIR/menu_KIND.png)
             race_over          an autoplayed local race reached its results
             settings_kept      after a reload, what the race saved is still there
             lobby_room         the lobby, connected to the relay, created a room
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
import webdriver  # noqa: E402

# The best score a race leaves in the settings file, read back after a reload.
READ_SETTINGS = ("(function(){try{return FS.readFile('/tavro/settings.cfg',{encoding:'utf8'})}"
                 "catch(e){return ''}})()")
# Whether the settings the page saved have reached the browser's storage.
STORED = "!!(window.Module && Module.tavroStored > 0 && !Module.tavroStoring)"
# Whether the screen on show has all its pictures.
SETTLED = ("!!(window.tavroFirstFrame && window.Module && Module._eng_browser_pictures_pending &&"
           " !Module._eng_browser_pictures_pending())")
RACE = "autotest=1&mode=local&route=0&race_secs=12&test_secs=400&shot_every=86400"
# The main menu as a returning player finds it: a fresh page's first launch is the guided first
# race, which the driver, on and idle here, leaves out.
MENU = "?autotest=1&mode=menu&test_secs=86400&shot_every=86400"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(test, seconds, step=0.05):
    """test()'s first true value within `seconds`, looking every `step`; None."""
    deadline = time.monotonic() + seconds
    while True:
        v = test()
        if v or time.monotonic() > deadline:
            return v or None
        time.sleep(step)


class Page:
    """One Chromium tab; `own_storage` gives it a browser context of its own (its own
    IndexedDB). Its console lines are kept as the browser's events bring them."""

    def __init__(self, b, width=1280, height=720, own_storage=False):
        self.b = b
        extra = {}
        if own_storage:
            extra["browserContextId"] = b.call("Target.createBrowserContext")["browserContextId"]
        t = b.call("Target.createTarget", url="about:blank", **extra)["targetId"]
        self.s = b.call("Target.attachToTarget", targetId=t, flatten=True)["sessionId"]
        self.lines = []
        b.listen(self._hear)
        self.metrics(width, height)
        self.call("Runtime.enable")
        self.call("Page.enable")

    def _hear(self, m):
        if m.get("sessionId") == self.s and m["method"] == "Runtime.consoleAPICalled":
            self.lines.append(" ".join(str(a.get("value", "")) for a in m["params"]["args"]))

    def call(self, method, **params):
        return self.b.call(method, self.s, **params)

    def metrics(self, width, height, mobile=False, scale=1):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def evaluate(self, expr, wait=False):
        r = self.call("Runtime.evaluate", expression=expr, returnByValue=True, awaitPromise=wait)
        return r.get("result", {}).get("value")

    def console(self):
        return self.lines

    def frame(self):
        """Waits for the page's next animation frame."""
        self.evaluate("new Promise(function (r) { requestAnimationFrame(function () { r(1); }); })",
                      wait=True)

    def until(self, expr, seconds):
        """Waits for `expr` to be true in the page, taking in the browser's events meanwhile."""
        deadline = time.monotonic() + seconds
        while True:
            v = self.evaluate(expr)
            if v or time.monotonic() > deadline:
                return v or None
            self.b.pump(0.05)

    def open(self, url):
        self.lines.clear()
        self.call("Page.navigate", url=url)
        return cdp_shot.first_frame(self.b, self.s, 60)

    def line(self, pattern, seconds):
        """The first console line that matches `pattern`, waiting for the browser's console
        events up to `seconds`."""
        rx = re.compile(pattern)
        found = []
        self.seen(lambda: found.extend(ln for ln in self.lines if rx.search(ln)) or found,
                  seconds)
        return found[0] if found else None

    def seen(self, test, seconds):
        """Waits until test() holds, looking again at each console event, up to `seconds`."""
        deadline = time.monotonic() + seconds
        while not (ok := test()):
            left = deadline - time.monotonic()
            if left <= 0 or self.b.wait_event(
                    lambda m: m.get("sessionId") == self.s and
                    m["method"] == "Runtime.consoleAPICalled", left) is None:
                return test()
        return ok

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in points.items()])

    def shot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"]))


def check_page(b, base, out):
    facts = []
    p = Page(b)
    first = p.open(base + MENU)
    if first:
        facts.append(f"first_frame_ms {first:.0f}")
        if p.until(SETTLED, 20):
            p.frame()
            p.frame()
        p.shot(os.path.join(out, "menu.png"))
    p.open(f"{base}?{RACE}")
    if p.line(r"\[autotest\] results", 300) and p.until(STORED, 30):
        facts.append("race_over")
    # What the race saved (its best score) is read back after a reload without any parameters:
    # from the browser's storage, not from the page's memory.
    p.open(base)
    text = p.evaluate(READ_SETTINGS) or ""
    if "best" in text and "score" in text:
        facts.append("settings_kept")
    else:
        print("game_check: after a reload the settings were " + json.dumps(text), file=sys.stderr)
    return facts, 3, [p]


def check_online(b, base, out, relay):
    facts = []
    race = "autotest=1&test_secs=600&race_secs=20&shot_every=86400"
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
    # Both pages hold no report still waiting for the relay's answer: none will be sent again.
    settled = ("(function(){try{return FS.readFile('/tavro/settings.cfg',{encoding:'utf8'})"
               ".indexOf('reports') < 0}catch(e){return true}})()")
    if not wait_for(lambda: ranked() and a.evaluate(settled) and c.evaluate(settled), 60):
        with urllib.request.urlopen(base + "health", timeout=5) as r:
            print("game_check: the relay says " + r.read().decode(), file=sys.stderr)
    else:
        con = sqlite3.connect(f"file:{relay.db}?mode=ro", uri=True)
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
           "&shot_every=86400")

    def hands():
        out = []
        for ln in p.console():
            m = re.search(r"hands steer=(-?[\d.]+),(-?[\d.]+) aim=(\d) gifts=(\d+)", ln)
            if m:
                out.append((float(m[1]), float(m[2]), m[3] == "1", int(m[4])))
        return out
    # The race is going once the countdown is over; the gifts in hand are the last told.
    if not p.line(r"\[autotest\] going", 60) or not p.line(r"\[autotest\] hands ", 10):
        return facts, 3, [p]
    gifts = hands()[-1][3]
    left, right = (300.0, 450.0), (900.0, 380.0)
    p.touch("touchStart", {1: left})
    for dx in (30, 60, 90, 120):  # a finger moves in steps, a frame apart, not in one jump
        p.frame()
        p.touch("touchMove", {1: (left[0] + dx, left[1])})
    steer = (left[0] + 120, left[1])
    if p.seen(lambda: any(h[0] > 0.3 for h in hands()), 5):
        facts.append("steered")
    p.touch("touchStart", {1: steer, 2: right})
    for d in (30, 60, 90, 120):
        p.frame()
        aim = (right[0] + d * 0.3, right[1] - d)
        p.touch("touchMove", {1: steer, 2: aim})
    if p.seen(lambda: any(h[0] > 0.3 and h[2] for h in hands()), 5):
        facts.append("steer_and_aim")
    p.touch("touchEnd", {2: aim})  # the second finger lifts; the first stays
    if p.seen(lambda: any(h[0] > 0.3 and not h[2] and h[3] < gifts for h in hands()), 5):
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
    if p.until(f"{hint} != 'none' && document.getElementById('turn-title').textContent =="
               " 'Gire o celular'", 5):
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
    url = base + "?autotest=1&mode=solo_pilot&route=0&race_secs=90&test_secs=600&shot_every=86400"
    p.open(url)
    if p.line(r"\[autotest\] going", 60):
        p.evaluate("history.back()")
        if p.line(r"\[autotest\] paused 1", 10):
            facts.append("back_pauses")
        # The second back closes the pause again, from the same page.
        p.evaluate("history.back()")
        if p.line(r"\[autotest\] paused 0", 10) and p.evaluate("location.href") == url and \
                p.evaluate("window.tavroFirstFrame || 0"):
            facts.append("stays_on_page")
    # On the main menu, back is the game's quit: the page goes back to the one before it instead
    # of stopping its program.
    p.open(base + MENU)
    p.frame()
    p.evaluate("history.back()")
    if p.until(f"location.href != {json.dumps(base + MENU)}", 10):
        facts.append("menu_back_leaves")
    return facts, 5, [p]


def check_offline(b, base, out, relay):
    facts = []
    p = Page(b)
    p.open(base)
    # The service worker has taken this version's files once the page's last ones are in.
    if p.until("window.tavroOffline === true", 60):
        facts.append("offline_ready")
    errors = p.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
    if not errors:
        facts.append("installable")
    else:
        print("game_check: not installable: " + json.dumps(errors), file=sys.stderr)
    relay.stop()
    if p.open(base + MENU) and p.until(SETTLED, 20):
        facts.append("offline_menu")
    p.open(f"{base}?{RACE}")
    if p.line(r"\[autotest\] results", 300):
        facts.append("offline_race_over")
    return facts, 4, [p]


def check_download(b, base, out):
    facts = []
    p = Page(b)
    asked = []
    b.listen(lambda m: m.get("sessionId") == p.s and m["method"] == "Network.requestWillBeSent"
             and m["params"]["request"]["url"].endswith(".wasm") and asked.append(1))
    p.call("Network.enable")
    p.call("Network.setBlockedURLs", urls=["*.wasm"])
    p.call("Page.navigate", url=base)
    shown = ("getComputedStyle(document.getElementById('load-error')).display == 'flex' &&"
             " document.getElementById('load-why').textContent == 'Não deu para baixar o jogo.'"
             " && document.getElementById('load-retry').textContent == 'TENTAR DE NOVO'")
    if p.until(shown, 30):
        facts.append("retry_shown")
        p.shot(os.path.join(out, "download_failed.png"))
    if len(asked) >= 3:
        facts.append("tried_again")
    else:
        print(f"game_check: the program's file was asked for {len(asked)} times",
              file=sys.stderr)
    p.call("Network.setBlockedURLs", urls=[])
    p.evaluate("document.getElementById('load-retry').click()")
    if cdp_shot.first_frame(b, p.s, 60) and p.until(SETTLED, 20):
        facts.append("recovered")
    return facts, 3, [p]


def check_watch(b, base, out, relay):
    facts = []
    a = Page(b, own_storage=True)
    a.open(base + "?autotest=1&mode=solo_pilot&route=0&race_secs=20&test_secs=400"
           "&shot_every=86400")

    def ranked():
        with urllib.request.urlopen(base + "health", timeout=5) as r:
            return json.load(r).get("reports_ranked", 0) >= 1
    if not wait_for(ranked, 120, 0.5):
        return facts, 2, [a]
    facts.append("ranked")
    con = sqlite3.connect(f"file:{relay.db}?mode=ro", uri=True)
    run = con.execute("SELECT id FROM scores").fetchone()[0]
    con.close()
    # Another phone, storage of its own, opens only the link: no code, no menu.
    w = Page(b, own_storage=True)
    w.open(f"{base}?assistir={run}&autotest=1&mode=menu&test_secs=400&shot_every=86400")
    if w.line(r"\[autotest\] race watch", 60):
        facts.append("watching")
        if w.line(r"\[autotest\] going", 30):
            w.frame()
            w.shot(os.path.join(out, "watch.png"))
    return facts, 2, [a, w]


def check_other_browser(kind, base, out, tmp):
    """The smoke test of another engine, through its WebDriver interface."""
    facts = []
    why = webdriver.available("webkit" if kind.startswith("webkit") else "firefox")
    if why:
        print(f"game_check: SKIP: no {why}")
        return ["skipped"], 1, []
    log = []

    def until(b, script, seconds):
        def look():
            log[:] = b.run("return window.tavroLog || []") or []
            return b.run("return " + script)
        return wait_for(look, seconds, 0.1)

    def line(b, pattern, seconds):
        return until(b, "(window.tavroLog || []).some(function (l) { return new RegExp(" +
                     json.dumps(pattern) + ").test(l); })", seconds)
    browser = webdriver.Firefox(tmp) if kind == "firefox" else \
        webdriver.WebKit(tmp, webgl=kind != "webkit_nogl")
    want = 4
    try:
        b = browser
        b.open(base + MENU)
        if until(b, SETTLED, 60):
            shot = os.path.join(out, f"menu_{kind}.png")
            b.screenshot(shot)
            if distinct_colours(shot) > 40:
                facts.append("menu_drawn")
        if kind == "webkit_nogl":
            want += 1
            if b.run("return window.tavroNoWebGL === true"):
                facts.append("no_webgl")
        b.open(f"{base}?{RACE}")
        if line(b, r"\[autotest\] results", 300) and until(b, STORED, 30):
            facts.append("race_over")
        b.open(base)
        text = until(b, READ_SETTINGS, 20) or ""
        if "best" in text and "score" in text:
            facts.append("settings_kept")
        b.open(f"{base}?autotest=1&mode=online_create&test_secs=120&shot_every=86400&name=Ana")
        if line(b, r"\[autotest\] ROOM [A-Z]{4}$", 60):
            facts.append("lobby_room")
    finally:
        browser.close()
    if len(facts) != want:
        print(f"game_check: {kind}, last lines:\n  " + "\n  ".join(log[-15:]), file=sys.stderr)
    return facts, want, []


def relay_counts(ports):
    """Race frames the relays wrote to players, and those that crossed between them."""
    relayed = crossed = 0.0
    for port in ports:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
            for line in r.read().decode().splitlines():
                name, _, value = line.partition(" ")
                if name == "tavro_relay_relayed_frame_seconds_count":
                    relayed += float(value)
                elif name == "tavro_relay_race_frames_crossed_total":
                    crossed += float(value)
    return relayed, crossed


def check_cluster(b, base, out, cluster):
    facts, want, pages = check_online(b, base, out, cluster)
    relayed, crossed = relay_counts(cluster.relay_ports)
    if relayed > 0 and crossed == 0:
        facts.append("one_instance")
    else:
        print(f"game_check: {crossed:.0f} of {relayed:.0f} race frames crossed", file=sys.stderr)
    return facts, want + 1, pages


def distinct_colours(path):
    """How many distinct colours the picture's 10x10 cells have (a blank page has one)."""
    import figures  # the PNG reader
    w, h, rows = figures.png_pixels(open(path, "rb").read())
    return len({tuple(int(v) // 8 for v in c) for c in figures.cells((w, h, rows), 10)})


class Relay:
    def __init__(self, binary, web, tmp):
        self.db = tmp + "/r.db"
        self.port = free_port()
        quiet = [] if os.environ.get("GAME_CHECK_RELAY_LOG") else ["--quiet"]
        self._proc = subprocess.Popen([binary, "--port", str(self.port), "--db", self.db,
                                       "--web", web] + quiet)

    def up(self):
        return wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", self.port)) == 0, 10)

    def stop(self):
        if self._proc.poll() is None:
            self._proc.terminate()
            self._proc.wait(10)


def accepts(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class Cluster:
    """Redis, two relays on it sharing the ranking's file, and HAProxy in front routing by room
    code, as packaging/haproxy.cfg: `port` is the front's."""

    def __init__(self, binary, web, tmp):
        self.db = tmp + "/r.db"
        self.port = free_port()
        self.relay_ports = [free_port(), free_port()]
        redis_port = free_port()
        quiet = [] if os.environ.get("GAME_CHECK_RELAY_LOG") else ["--quiet"]
        self._procs = [subprocess.Popen(
            ["redis-server", "--port", str(redis_port), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", tmp], stdout=subprocess.DEVNULL)]
        wait_for(lambda: accepts(redis_port), 10)
        # One after the other: both open the ranking's file when they start.
        for port in self.relay_ports:
            self._procs.append(subprocess.Popen(
                [binary, "--port", str(port), "--db", self.db, "--web", web, "--by-room",
                 "--redis", f"redis://127.0.0.1:{redis_port}"] + quiet))
            wait_for(lambda: accepts(port), 10)
        with open(tmp + "/haproxy.cfg", "w") as f:
            f.write("defaults\n  mode http\n  timeout connect 1s\n  timeout client 60s\n"
                    "  timeout server 60s\n  timeout tunnel 1h\n"
                    f"frontend tavro\n  bind 127.0.0.1:{self.port}\n  default_backend relays\n"
                    "backend relays\n  balance url_param room\n  hash-type consistent\n"
                    "  option httpchk GET /health\n")
            for i, port in enumerate(self.relay_ports):
                f.write(f"  server relay{i} 127.0.0.1:{port} check inter 300ms rise 1\n")
        self._procs.append(subprocess.Popen(["haproxy", "-db", "-f", tmp + "/haproxy.cfg"],
                                            stdout=subprocess.DEVNULL))

    def up(self):
        def serves():
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/health",
                                            timeout=2) as r:
                    return r.status == 200
            except OSError:
                return False
        return wait_for(serves, 10)

    def stop(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)


def main():
    check, relay_bin, web_dir, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    facts, want, pages = [], 1, []
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        relay = (Cluster if check == "cluster" else Relay)(relay_bin, web_dir, tmp)
        try:
            if not relay.up():
                print("game_check: the relay did not start", file=sys.stderr)
                return 1
            base = f"http://127.0.0.1:{relay.port}/"
            chromium = {"page": lambda b: check_page(b, base, out),
                        "online": lambda b: check_online(b, base, out, relay),
                        "cluster": lambda b: check_cluster(b, base, out, relay),
                        "touch": lambda b: check_touch(b, base, out),
                        "shape": lambda b: check_shape(b, base, out),
                        "offline": lambda b: check_offline(b, base, out, relay),
                        "download": lambda b: check_download(b, base, out),
                        "watch": lambda b: check_watch(b, base, out, relay)}
            if check in ("firefox", "webkit", "webkit_nogl"):
                facts, want, pages = check_other_browser(check, base, out, tmp)
            elif check in chromium:
                b = cdp_shot.Browser(tmp + "/profile")
                try:
                    facts, want, pages = chromium[check](b)
                finally:
                    b.close()
            else:
                print(f"game_check: no check named {check}", file=sys.stderr)
                return 2
        finally:
            relay.stop()
    for f in facts:
        print(f)
    if len(facts) != want:
        for i, p in enumerate(pages):
            print(f"game_check: page {i}, last console lines:\n  " +
                  "\n  ".join(p.console()[-15:]), file=sys.stderr)
    return 0 if len(facts) == want else 1


if __name__ == "__main__":
    sys.exit(main())
