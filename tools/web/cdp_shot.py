#!/usr/bin/env python3
"""A screenshot of a page in headless Chromium, driven through the DevTools protocol over a pipe
(no extra library needed): the viewport is set before the page loads, so the program starts at the
size of the picture. Prints how long the page took from navigation to its first frame.

    cdp_shot.py URL OUT.png [--size 1280x720] [--settle SECONDS]

`Browser` is also the other tools' way into Chromium: commands with `call`, and the events the
browser sends meanwhile handed to every listener (`listen`) and to whoever waits for one
(`wait_event`).
"""
import argparse
import base64
import json
import os
import select
import subprocess
import sys
import tempfile
import time

# The machine's network is closed: nothing of the browser's own (updates, sync, field trials,
# QUIC probes) may try to reach it.
QUIET = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]


class Browser:
    def __init__(self, profile, args=()):
        """`profile` must be a new, empty folder: the browser starts with nothing of its own."""
        # fd 3: commands to the browser; fd 4: its answers and events, each message ended by NUL.
        to_r, self._to_w = os.pipe()
        self._from_r, from_w = os.pipe()
        os.set_inheritable(to_r, True)
        os.set_inheritable(from_w, True)
        os.makedirs(profile, exist_ok=True)
        cmd = ["chromium", *QUIET, "--remote-debugging-pipe", f"--user-data-dir={profile}",
               # WebGL in software (SwiftShader), as on a machine without a graphics card.
               "--enable-unsafe-swiftshader",
               # Pages side by side (two players) each keep their frames and timers.
               "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
               "--disable-backgrounding-occluded-windows", *args, "about:blank"]
        if os.geteuid() == 0:
            cmd.insert(1, "--no-sandbox")  # the sandbox refuses to run as root
        self._proc = subprocess.Popen(
            cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=lambda: (os.dup2(to_r, 3), os.dup2(from_w, 4)), close_fds=False)
        os.close(to_r)
        os.close(from_w)
        self._buf = b""
        self._next = 0
        self._listeners = []
        self._events = []  # events not yet looked at by wait_event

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

    def listen(self, fn):
        """fn(message) for every event from now on (a dict with "method", "params" and, from a
        page, "sessionId")."""
        self._listeners.append(fn)

    def _read(self, timeout=None):
        """The next message, or None when none came within `timeout` seconds."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while b"\0" not in self._buf:
            wait = None if deadline is None else max(0.0, deadline - time.monotonic())
            if not select.select([self._from_r], [], [], wait)[0]:
                return None
            chunk = os.read(self._from_r, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buf += chunk
        msg, self._buf = self._buf.split(b"\0", 1)
        msg = json.loads(msg)
        if "method" in msg:
            for fn in self._listeners:
                fn(msg)
            # Pictures (a screencast's frames) only go to the listeners: kept, they would fill
            # the memory.
            if msg["method"] != "Page.screencastFrame":
                self._events.append(msg)
                del self._events[:-2000]
        return msg

    def send(self, method, session=None, **params):
        """Sends a command without waiting for its answer (a listener may, where `call` would
        read on past the answer its caller waits for); its id."""
        self._next += 1
        msg = {"id": self._next, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        os.write(self._to_w, json.dumps(msg).encode() + b"\0")
        return self._next

    def call(self, method, session=None, **params):
        mine = self.send(method, session, **params)
        while True:
            reply = self._read(60)
            if reply is None:
                raise RuntimeError(f"{method}: no answer in 60 s")
            if reply.get("id") == mine:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def wait_event(self, test, seconds):
        """The first event (seen since the last wait, or arriving within `seconds`) for which
        test(event) holds, or None."""
        deadline = time.monotonic() + seconds
        while True:
            while self._events:
                e = self._events.pop(0)
                if test(e):
                    return e
            left = deadline - time.monotonic()
            if left <= 0 or self._read(left) is None:
                return None

    def pump(self, seconds):
        """Takes in the events of the next `seconds` (listeners hear them)."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            self._read(left)
        self._events.clear()


def first_frame(b, session, seconds):
    """Waits for the page's first frame: its shell records when the program has run its start-up
    and drawn it (window.tavroFirstFrame, in ms since navigation). That time, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        r = b.call("Runtime.evaluate", session, expression="window.tavroFirstFrame || 0",
                   returnByValue=True)
        if v := r.get("result", {}).get("value"):
            return v
        b.pump(0.05)
    return None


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
            first = first_frame(b, s, 60)
            if not first:
                print("cdp_shot: the page drew no frame in 60 s", file=sys.stderr)
                return 1
            b.pump(a.settle)
            shot = b.call("Page.captureScreenshot", s, format="png")["data"]
            with open(a.out, "wb") as f:
                f.write(base64.b64decode(shot))
            print(f"cdp_shot: {a.out}; first frame {first:.0f} ms after navigation")
            return 0
        finally:
            b.close()


if __name__ == "__main__":
    sys.exit(main())
