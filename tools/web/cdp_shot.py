#!/usr/bin/env python3
"""A screenshot of a page in headless Chromium, driven through the DevTools protocol over a pipe
(no extra library needed): the viewport is set before the page loads, so the program starts at the
size of the picture. Prints how long the page took from navigation to its first frame.

    cdp_shot.py URL OUT.png [--size 1280x720] [--settle SECONDS]
"""
import argparse
import base64
import json
import os
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, profile):
        # fd 3: commands to the browser; fd 4: its answers and events, each message ended by NUL.
        to_r, self._to_w = os.pipe()
        self._from_r, from_w = os.pipe()
        os.set_inheritable(to_r, True)
        os.set_inheritable(from_w, True)
        args = ["chromium", "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                f"--user-data-dir={profile}", "--enable-unsafe-swiftshader",
                "--use-angle=swiftshader", "--no-first-run",
                # Pages side by side (two players) each keep their frames and timers.
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", "about:blank"]
        self._proc = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=lambda: (os.dup2(to_r, 3), os.dup2(from_w, 4)), close_fds=False)
        os.close(to_r)
        os.close(from_w)
        self._buf = b""
        self._next = 0

    def close(self):
        # Asked to close, the browser ends its helper processes too, and they stop writing to the
        # profile before it is removed.
        self._next += 1
        try:
            os.write(self._to_w, json.dumps({"id": self._next, "method": "Browser.close"}).encode()
                     + b"\0")
        except OSError:
            pass
        try:
            self._proc.wait(timeout=10)
            return
        except subprocess.TimeoutExpired:
            self._proc.terminate()
        try:
            self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._proc.kill()

    def _read(self):
        while b"\0" not in self._buf:
            chunk = os.read(self._from_r, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buf += chunk
        msg, self._buf = self._buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, session=None, **params):
        self._next += 1
        msg = {"id": self._next, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        os.write(self._to_w, json.dumps(msg).encode() + b"\0")
        while True:
            reply = self._read()
            if reply.get("id") == self._next:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("url")
    ap.add_argument("out")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds of frames after the first one before the shot")
    a = ap.parse_args()
    w, h = (int(v) for v in a.size.split("x"))
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        b = Browser(profile)
        try:
            target = b.call("Target.createTarget", url="about:blank")["targetId"]
            s = b.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            b.call("Emulation.setDeviceMetricsOverride", s, width=w, height=h,
                   deviceScaleFactor=1, mobile=False)
            b.call("Page.enable", s)
            b.call("Page.navigate", s, url=a.url)
            # The page's shell records when the program has run its start-up and drawn its first
            # frame (window.tavroFirstFrame, in ms since navigation).
            deadline = time.monotonic() + 60
            first = None
            while time.monotonic() < deadline:
                r = b.call("Runtime.evaluate", s, expression="window.tavroFirstFrame || 0",
                           returnByValue=True)
                first = r.get("result", {}).get("value") or None
                if first:
                    break
                time.sleep(0.05)
            if not first:
                print("cdp_shot: the page drew no frame in 60 s", file=sys.stderr)
                return 1
            time.sleep(a.settle)
            shot = b.call("Page.captureScreenshot", s, format="png")["data"]
            with open(a.out, "wb") as f:
                f.write(base64.b64decode(shot))
            print(f"cdp_shot: {a.out}; first frame {first:.0f} ms after navigation")
            return 0
        finally:
            b.close()


if __name__ == "__main__":
    sys.exit(main())
