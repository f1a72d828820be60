#!/usr/bin/env python3
"""The browser build's figures, measured here: what a phone downloads, how soon the page shows its
menu, and how long a race's frames take in headless Chromium (software WebGL) beside the desktop
game under Xvfb, on the same route and seed.

    figures.py RELAY WEB_DIR [--game BUILD/bin/zuzida-tavro] [--loads N] [--race-secs S]

Prints one figure a line:
  download_gzip_bytes N        index.html + the gzip copies of the .js, .wasm and .data
  first_frame_ms min/median/max   navigation to the first menu frame over N fresh loads
  web_frame_ms mean            the race's mean frame work on the page's main thread (its frame
                               log); the drawing itself runs in the browser's graphics process
  web_frame_interval_ms        the time between the page's animation frames during the race
  native_frame_ms mean         the same race in the desktop game under Xvfb (--game), at the
                               display's rate: its frame interval
  native_frame_work_ms mean    the same without waiting for the display: its drawing alone
  frame_ratio R                the page's frame interval / the desktop's
"""
import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp_shot  # noqa: E402
import game_check  # noqa: E402

SEED = 4242
ROUTE = 0


def mean_of(summary):
    m = re.search(r"\(mean ([\d.]+) ms\)", summary)
    return float(m[1]) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("relay")
    ap.add_argument("web")
    ap.add_argument("--game")
    ap.add_argument("--loads", type=int, default=5)
    ap.add_argument("--race-secs", type=float, default=30)
    a = ap.parse_args()

    size = os.path.getsize(os.path.join(a.web, "index.html"))
    for f in ("zuzida-tavro.js.gz", "zuzida-tavro.wasm.gz", "zuzida-tavro.data.gz"):
        size += os.path.getsize(os.path.join(a.web, f))
    print(f"download_gzip_bytes {size}")

    race = (f"autotest=1&mode=solo_pilot&route={ROUTE}&seed={SEED}&race_secs={a.race_secs:g}"
            f"&test_secs={a.race_secs + 8:g}&shot_every=100000")
    port = game_check.free_port()
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        relay = subprocess.Popen([a.relay, "--port", str(port), "--db", tmp + "/r.db", "--quiet",
                                  "--web", a.web])
        try:
            base = f"http://127.0.0.1:{port}/"
            game_check.wait_for(
                lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 10)
            firsts = []
            for i in range(a.loads):
                # A fresh profile each time: nothing cached, as on a first visit.
                b = cdp_shot.Browser(f"{tmp}/profile{i}")
                try:
                    p = game_check.Page(b)
                    first = p.open(base)
                    if first:
                        firsts.append(first)
                finally:
                    b.close()
            if firsts:
                print(f"first_frame_ms {min(firsts):.0f}/{statistics.median(firsts):.0f}/"
                      f"{max(firsts):.0f}")
            b = cdp_shot.Browser(tmp + "/profile")
            gaps = []
            try:
                p = game_check.Page(b)
                p.open(f"{base}?{race}&frame_log=/tmp/frames.txt")
                # The page's own frame work is only what its main thread does; the drawing itself
                # happens in the browser's graphics process. The time between animation frames
                # over the race holds both.
                p.line(r"\[autotest\] race ", 60)
                p.evaluate("window.tavroGaps = []; (function f(t) { if (window.tavroLast)"
                           " tavroGaps.push(t - tavroLast); window.tavroLast = t;"
                           " requestAnimationFrame(f); })(performance.now())")
                time.sleep(a.race_secs * 0.8)
                gaps = sorted(p.evaluate("tavroGaps") or [0])
                line = p.line(r"\[frames\]", a.race_secs + 60)
                web = mean_of(line or "")
                print(f"web_frame_ms {web} ({line})")
                print(f"web_frame_interval_ms mean {statistics.mean(gaps):.2f} p95 "
                      f"{gaps[int(0.95 * (len(gaps) - 1))]:.2f} over {len(gaps)} frames")
            finally:
                b.close()
        finally:
            relay.terminate()
            relay.wait(10)

        if a.game and shutil.which("xvfb-run"):
            def native(vsync):
                # Mesa under Xvfb waits for its vertical blank as a display would: with it, a
                # frame's "work" is its whole interval; without it (SDL_RENDER_VSYNC=0), the
                # drawing alone.
                env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                           SDL_RENDER_VSYNC="1" if vsync else "0", XDG_DATA_HOME=tmp + "/data",
                           TAVRO_SERVER="ws://127.0.0.1:9/ws", TAVRO_SHOTS=tmp + "/shots",
                           TAVRO_FRAME_LOG=tmp + "/native_frames.txt")
                for kv in race.split("&"):
                    k, v = kv.split("=")
                    env["TAVRO_" + k.upper()] = v
                out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", a.game],
                                     env=env, capture_output=True, text=True,
                                     timeout=a.race_secs + 120).stdout
                line = next((ln for ln in out.splitlines() if "[frames]" in ln), "")
                return mean_of(line), line
            period, line = native(True)
            print(f"native_frame_ms {period} ({line})")
            work, line = native(False)
            print(f"native_frame_work_ms {work} ({line})")
            if gaps and period:
                print(f"frame_ratio {statistics.mean(gaps) / period:.2f}"
                      " (page's frame interval / desktop's)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
