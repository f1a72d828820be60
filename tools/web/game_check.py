#!/usr/bin/env python3
"""The game page as a phone would get it: a relay started here with --web serves the browser
build, headless Chromium opens it, and the page is checked through the DevTools protocol.

    game_check.py RELAY WEB_DIR OUT_DIR

Writes OUT_DIR/menu.png (the first menu, 1280x720) and prints what it found, one fact a line:
  first_frame_ms N      navigation to the first menu frame
  race_over             an autoplayed local race (?autotest=1&mode=local) reached its results
  settings_kept         after a reload, the settings file the race saved is still there
Exit status 0 when all three were seen.
"""
import base64
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp_shot  # noqa: E402

console = []
_read = cdp_shot.Browser._read


def _read_and_listen(self):
    m = _read(self)
    if m.get("method") == "Runtime.consoleAPICalled":
        console.append(" ".join(str(a.get("value", "")) for a in m["params"]["args"]))
    return m


cdp_shot.Browser._read = _read_and_listen


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def evaluate(b, s, expr):
    r = b.call("Runtime.evaluate", s, expression=expr, returnByValue=True)
    return r.get("result", {}).get("value")


def wait_for(b, s, test, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        v = test()
        if v:
            return v
        time.sleep(0.1)
    return None


def main():
    relay_bin, web_dir, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    port = free_port()
    ok = 0
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        relay = subprocess.Popen([relay_bin, "--port", str(port), "--db", tmp + "/r.db", "--quiet",
                                  "--web", web_dir])
        try:
            base = f"http://127.0.0.1:{port}/"
            if not wait_for(None, None, lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 10):
                print("game_check: the relay did not start", file=sys.stderr)
                return 1
            b = cdp_shot.Browser(tmp + "/profile")
            try:
                t = b.call("Target.createTarget", url="about:blank")["targetId"]
                s = b.call("Target.attachToTarget", targetId=t, flatten=True)["sessionId"]
                b.call("Emulation.setDeviceMetricsOverride", s, width=1280, height=720,
                       deviceScaleFactor=1, mobile=False)
                b.call("Runtime.enable", s)
                b.call("Page.enable", s)

                b.call("Page.navigate", s, url=base)
                first = wait_for(b, s, lambda: evaluate(b, s, "window.tavroFirstFrame || 0"), 60)
                if first:
                    print(f"first_frame_ms {first:.0f}")
                    time.sleep(2)
                    shot = b.call("Page.captureScreenshot", s, format="png")["data"]
                    with open(os.path.join(out, "menu.png"), "wb") as f:
                        f.write(base64.b64decode(shot))
                    ok += 1

                console.clear()
                b.call("Page.navigate", s, url=base + "?autotest=1&mode=local&route=0&shot_every=2&test_secs=400&race_secs=20")
                # Console lines arrive with the answers to calls: each look asks the page something.
                over = wait_for(b, s, lambda: evaluate(b, s, "1") and
                                any("over=true" in line for line in console), 300)
                if over:
                    print("race_over")
                    ok += 1
                # What the race saved (its best score) is read back after a reload without any
                # parameters: from the browser's storage, not from the page's memory.
                time.sleep(1)
                b.call("Page.navigate", s, url=base)
                wait_for(b, s, lambda: evaluate(b, s, "window.tavroFirstFrame || 0"), 60)
                text = evaluate(b, s, "(function(){try{return FS.readFile('/tavro/settings.cfg',"
                                      "{encoding:'utf8'})}catch(e){return ''}})()") or ""
                if "best" in text and "score" in text:
                    print("settings_kept")
                    ok += 1
                else:
                    print("game_check: after a reload the settings were " + json.dumps(text),
                          file=sys.stderr)
            finally:
                b.close()
        finally:
            relay.terminate()
            relay.wait(10)
    if ok != 3:
        print("game_check: last console lines:\n  " + "\n  ".join(console[-15:]), file=sys.stderr)
    return 0 if ok == 3 else 1


if __name__ == "__main__":
    sys.exit(main())
