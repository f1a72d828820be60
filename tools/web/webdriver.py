#!/usr/bin/env python3
"""Firefox and WebKit driven from Python's standard library, for the browser build's checks
beside Chromium's (tools/web/cdp_shot.py): each opens a page, runs a script in it and takes a
screenshot.

  Firefox  firefox-esr --headless --marionette, over its Marionette socket (a length-prefixed
           JSON message each way; Debian 12 has no geckodriver)
  WebKit   WebKitWebDriver (Debian's webkit2gtk-driver) over its W3C WebDriver HTTP interface,
           driving MiniBrowser on a private Xvfb display; `webgl=False` starts it without WebGL

    with Firefox(tmp) as b:
        b.open("http://127.0.0.1:8787/")
        print(b.run("return document.title"))

Both start with a new, empty profile and with every network service of their own off: the
machine's network is closed.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import time
import urllib.request

# Firefox's own services, which would try to reach the network.
FIREFOX_PREFS = {
    "app.update.enabled": False, "app.update.auto": False, "app.normandy.enabled": False,
    "browser.shell.checkDefaultBrowser": False, "browser.startup.page": 0,
    "browser.startup.homepage_override.mstone": "ignore", "browser.safebrowsing.malware.enabled":
    False, "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False, "browser.newtabpage.enabled": False,
    "browser.aboutwelcome.enabled": False, "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False, "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False, "network.captive-portal-service.enabled":
    False, "network.connectivity-service.enabled": False, "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False, "extensions.blocklist.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/", "network.dns.disablePrefetch": True,
    "network.http.speculative-parallel-limit": 0, "media.gmp-manager.url": "http://127.0.0.1:9/",
    "browser.region.network.url": "", "browser.search.update": False,
    "dom.disable_open_during_load": False, "media.autoplay.default": 0,
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _stop(proc):
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)


class Firefox:
    """Firefox ESR in headless mode, over Marionette."""

    def __init__(self, tmp, width=1280, height=720):
        self.profile = os.path.join(tmp, "firefox-profile")
        os.makedirs(self.profile, exist_ok=True)
        port = free_port()
        prefs = dict(FIREFOX_PREFS, **{"marionette.port": port})
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for k, v in prefs.items():
                f.write(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n")
        self._proc = subprocess.Popen(
            ["firefox", "--headless", "--marionette", "--no-remote", "--profile", self.profile,
             f"--width={width}", f"--height={height}", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, MOZ_HEADLESS_WIDTH=str(width), MOZ_HEADLESS_HEIGHT=str(height)))
        self._sock = None
        deadline = time.monotonic() + 60
        while self._sock is None:
            try:
                self._sock = socket.create_connection(("127.0.0.1", port), timeout=5)
            except OSError:
                if time.monotonic() > deadline or self._proc.poll() is not None:
                    _stop(self._proc)
                    raise RuntimeError("firefox: no Marionette socket")
                time.sleep(0.1)
        self._sock.settimeout(120)
        self._buf = b""
        self._id = 0
        self._receive()  # the greeting
        self._command("WebDriver:NewSession",
                      {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})
        self._command("WebDriver:SetWindowRect", {"width": width, "height": height})

    def _receive(self):
        while b":" not in self._buf:
            self._buf += self._recv()
        n, rest = self._buf.split(b":", 1)
        while len(rest) < int(n):
            rest += self._recv()
        self._buf = rest[int(n):]
        return json.loads(rest[:int(n)])

    def _recv(self):
        chunk = self._sock.recv(1 << 16)
        if not chunk:
            raise RuntimeError("firefox closed its Marionette socket")
        return chunk

    def _command(self, name, params=None):
        self._id += 1
        msg = json.dumps([0, self._id, name, params or {}]).encode()
        self._sock.sendall(str(len(msg)).encode() + b":" + msg)
        while True:
            kind, mid, error, result = self._receive()
            if kind == 1 and mid == self._id:
                if error:
                    raise RuntimeError(f"{name}: {error}")
                return result

    def open(self, url):
        self._command("WebDriver:Navigate", {"url": url})

    def run(self, script, *args):
        """The value of `script`, a function body (`return ...`), run in the page."""
        return self._command("WebDriver:ExecuteScript",
                             {"script": script, "args": list(args)}).get("value")

    def screenshot(self, path):
        data = self._command("WebDriver:TakeScreenshot", {"full": False})["value"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self._command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (OSError, RuntimeError):
            pass
        if self._sock:
            self._sock.close()
        try:
            self._proc.wait(20)
        except subprocess.TimeoutExpired:
            _stop(self._proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class WebKit:
    """MiniBrowser (WebKitGTK, the engine family of phone Safari) through WebKitWebDriver, on an
    Xvfb display of its own."""

    def __init__(self, tmp, width=1280, height=720, webgl=True):
        self._procs = []
        read, write = os.pipe()
        # -displayfd: Xvfb picks a free display and says which, once it is ready.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                 f"{width + 200}x{height + 200}x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write)
        self._procs.append(xvfb)
        display = b""
        while not display.endswith(b"\n"):
            chunk = os.read(read, 64)
            if not chunk:
                break
            display += chunk
        os.close(read)
        if not display.strip():
            self.close()
            raise RuntimeError("webkit: Xvfb did not start")
        port = free_port()
        env = dict(os.environ, DISPLAY=":" + display.decode().strip(), HOME=tmp,
                   XDG_CACHE_HOME=tmp + "/cache", XDG_DATA_HOME=tmp + "/data",
                   XDG_CONFIG_HOME=tmp + "/config", WEBKIT_DISABLE_COMPOSITING_MODE="1")
        self._procs.append(subprocess.Popen(
            ["WebKitWebDriver", f"--port={port}"], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        self._base = f"http://127.0.0.1:{port}"
        args = ["--automation"] + ([] if webgl else ["--enable-webgl=false"])
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": args}}}}
        deadline = time.monotonic() + 60
        while True:
            try:
                self._session = self._http("POST", "/session", caps)["sessionId"]
                break
            except OSError:
                if time.monotonic() > deadline:
                    self.close()
                    raise RuntimeError("webkit: WebKitWebDriver did not answer")
                time.sleep(0.2)
        self._http("POST", f"/session/{self._session}/window/rect",
                   {"width": width, "height": height})

    def _http(self, method, path, body=None):
        req = urllib.request.Request(self._base + path, method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=120) as r:
                answer = json.load(r)
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"webkit {path}: {e.read().decode(errors='replace')}") from None
        v = answer.get("value", answer)
        return answer if "sessionId" in answer else v

    def open(self, url):
        self._http("POST", f"/session/{self._session}/url", {"url": url})

    def run(self, script, *args):
        return self._http("POST", f"/session/{self._session}/execute/sync",
                          {"script": script, "args": list(args)})

    def screenshot(self, path):
        data = self._http("GET", f"/session/{self._session}/screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        if getattr(self, "_session", None):
            try:
                self._http("DELETE", f"/session/{self._session}")
            except (OSError, RuntimeError):
                pass
        for p in reversed(self._procs):
            _stop(p)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def available(kind):
    """Why `kind` (firefox, webkit) cannot run here, or empty."""
    need = {"firefox": ["firefox"], "webkit": ["WebKitWebDriver", "Xvfb"]}[kind]
    missing = [n for n in need if not shutil.which(n)]
    if kind == "webkit" and not os.path.exists(MINIBROWSER):
        missing.append(MINIBROWSER)
    return ", ".join(missing)
