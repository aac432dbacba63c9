"""Headless Chromium driven over its DevTools protocol, through a pipe (no port is opened).

Chromium is started with the switches that keep it from contacting outside addresses at
start, a fresh profile, and host resolution limited to 127.0.0.1: the tests and benchmarks
only ever talk to the game on loopback.
"""
import fcntl
import json
import os
import select
import subprocess
import time

CHROMIUM = os.environ.get("KW_CHROMIUM", "/usr/bin/chromium")


class Chromium:
    def __init__(self, profile):
        os.makedirs(profile, exist_ok=True)
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()

        def wire():
            # The pipe's ends as Chromium expects them: it reads 3 and writes 4, both kept
            # across exec (out of the way first, in case either end is 3 or 4 already).
            r = fcntl.fcntl(to_child_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_child_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3, inheritable=True)
            os.dup2(w, 4, inheritable=True)

        args = [CHROMIUM, "--headless=new", "--remote-debugging-pipe", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--no-default-browser-check",
                "--disable-default-apps", "--disable-extensions", "--metrics-recording-only",
                # Several phones at once: none of them is a background tab to be slowed down.
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows",
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                "--user-data-dir=" + profile, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, preexec_fn=wire, close_fds=False,
                                     stdout=subprocess.DEVNULL, stderr=open(profile + ".log", "w"))
        os.close(to_child_r)
        os.close(from_child_w)
        self._next = 0
        self._buffer = b""
        self._events = []

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def _read(self, timeout):
        ready, _, _ = select.select([self._from_child], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self._from_child, 1 << 20)
        if not chunk:
            raise RuntimeError("chromium closed its pipe")
        self._buffer += chunk
        while b"\0" in self._buffer:
            message, self._buffer = self._buffer.split(b"\0", 1)
            self._events.append(json.loads(message))
        return True

    def call(self, method, params=None, session=None, timeout=30):
        self._next += 1
        mine = self._next
        message = {"id": mine, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_child, json.dumps(message).encode() + b"\0")
        end = time.time() + timeout
        while True:
            for i, m in enumerate(self._events):
                if m.get("id") == mine:
                    del self._events[i]
                    if "error" in m:
                        raise RuntimeError(f"{method}: {m['error']}")
                    return m.get("result", {})
            left = end - time.time()
            if left <= 0:
                raise TimeoutError(method)
            self._read(left)

    def pump(self, seconds=0.0):
        """Reads what arrived; events are dropped (nothing here waits on them)."""
        end = time.time() + seconds
        while True:
            self._read(max(0.0, end - time.time()))
            self._events = [m for m in self._events if "id" in m]
            if time.time() >= end:
                return


class Page:
    """One tab as a phone: a portrait viewport with touch. own_phone: in a browser context
    of its own (its own cookies, as another phone has)."""

    def __init__(self, browser, width=390, height=844, own_phone=False):
        self.b = browser
        params = {"url": "about:blank", "newWindow": True}
        if own_phone:
            params["browserContextId"] = browser.call("Target.createBrowserContext")[
                "browserContextId"]
        target = browser.call("Target.createTarget", params)["targetId"]
        self.target = target
        self.session = browser.call("Target.attachToTarget",
                                    {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def call(self, method, params=None, timeout=30):
        return self.b.call(method, params, self.session, timeout)

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def eval(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            return None
        return r["result"].get("value")

    def wait(self, expression, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if self.eval(expression):
                return True
            time.sleep(0.05)
        return False

    def centre(self, element_id):
        return self.eval("(function(){var r=document.getElementById('" + element_id +
                         "').getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];})()")

    def tap(self, x, y):
        """A finger down and up at the point, as a touch screen sends them."""
        point = [{"x": x, "y": y, "id": 1, "radiusX": 5, "radiusY": 5, "force": 1}]
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.b.call("Target.closeTarget", {"targetId": self.target})
