#!/usr/bin/env python3
"""Phones: from the finger going down on the page to the game's key handler, against the
floor of a bare WebSocket page and server on this machine; the entry screen's CPU with four
phones connected; the rhythm while four phones press ten times a second.

Headless Chromium (tests/support/cdp.py) on 127.0.0.1 only. The page's clock is
performance.timeOrigin + performance.now() (wall-clock milliseconds), compared with
CLOCK_REALTIME read in the game as its window hands the key to the handler
(bench/phone_game.cpp): the same clock on one machine.
"""
import http.server
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "support"))
from cdp import Chromium, Page  # noqa: E402

build = os.environ.get("KW_BENCH_DIR", os.path.join(root, "build-bench"))
GAME = os.path.join(build, "bench", "bench_phone_game")
FLOOR = os.path.join(build, "bench", "bench_phone_floor")
DEFAULT_SET = os.path.join(build, "app", "Default.kqb")
PRESSES = 300
CPU_SECONDS = 20
RHYTHM_INTERVALS = 400


def fail(message):
    print("phone_input: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def result(name, value, op=None, limit=None):
    goal = f"goal {op} {limit:g}" if op else "goal none"
    print(f"RESULT {name} {value:.3f} {goal}", flush=True)


def percentile(values, p):
    v = sorted(values)
    k = (len(v) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def until(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return
        time.sleep(0.02)
    fail(what)


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def summary(what, ms):
    print(f"phone_input: {what}: {len(ms)} presses, min {min(ms):.3f} p50 {percentile(ms, 50):.3f}"
          f" p90 {percentile(ms, 90):.3f} p99 {percentile(ms, 99):.3f} max {max(ms):.3f} ms",
          flush=True)


def taps(page, element, count, gap):
    x, y = page.centre(element)
    for _ in range(count):
        page.tap(x, y)
        time.sleep(gap)


for path in (GAME, FLOOR, DEFAULT_SET):
    if not os.path.exists(path):
        fail(path + " is missing: build the bench tree (scripts/bench input)")

work = tempfile.mkdtemp(prefix="kw-phone-bench-")
home = os.path.join(work, "home")
os.makedirs(os.path.join(home, ".config", "TOBARU"))
runtime = os.path.join(work, "run")
os.makedirs(runtime, mode=0o700)
port = free_port()
with open(os.path.join(home, ".config", "TOBARU", "KWIZORA.ini"), "w") as f:
    f.write(f"[Preferences]\nQAndAFile={DEFAULT_SET}\nBattleQueses=100\n[ExitStates]\n"
            "ManualPlayer0=1\nComLevel0=1\nManualPlayer1=0\nComLevel1=3\n"
            "ManualPlayer2=0\nComLevel2=3\nManualPlayer3=0\nComLevel3=3\n"
            f"[ Phones ]\nAccept = 1\nPort = {port}\n")
log_path = os.path.join(work, "game.log")
env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, KW_PHONE_LOG=log_path)
env.pop("XDG_CONFIG_HOME", None)
game = subprocess.Popen([GAME], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
floor = None
browser = None


def log_lines(kind):
    try:
        with open(log_path) as f:
            return [line.split() for line in f if line.startswith(kind + " ")]
    except FileNotFoundError:
        return []


try:
    until(lambda: len(log_lines("U")) == 4, 30, "the game did not tell its addresses")
    urls = {int(u[1]): u[2] for u in log_lines("U")}
    browser = Chromium(os.path.join(work, "chromium"))

    # The entry screen idle, without phones, beside the figure with them.
    time.sleep(2)
    c0 = cpu_seconds(game.pid)
    time.sleep(CPU_SECONDS)
    idle_alone = (cpu_seconds(game.pid) - c0) / CPU_SECONDS * 100

    # Finger down to the game's key handler: seat 1's Up ('Q') on the entry screen.
    phone = Page(browser)
    phone.navigate(urls[1])
    if not phone.wait("window.kwizora && kwizora.state === 'joined'"):
        fail("the page did not join")
    time.sleep(0.5)
    before = len(log_lines("K"))
    taps(phone, "up", PRESSES, 0.05)
    until(lambda: len(log_lines("K")) - before >= PRESSES, 20, "not every press reached the game")
    handled = [float(k[1]) for k in log_lines("K")[before:]]
    pressed = phone.eval("kwizora.pressTimes")[-PRESSES:]
    if len(handled) != PRESSES or len(pressed) != PRESSES:
        fail(f"{len(pressed)} presses on the page, {len(handled)} in the game")
    game_ms = [h - p for h, p in zip(handled, pressed)]

    # The floor: a bare page sending on pointerdown to a bare server.
    fport = free_port()
    floor = subprocess.Popen([FLOOR, str(fport)], stdout=subprocess.PIPE, text=True)
    if floor.stdout.readline().strip() != "ready":
        fail("the floor server did not start")
    # Served from 127.0.0.1 as the game's page is (Chromium keeps pages of other origins
    # from loopback sockets).
    bare_page = ("<meta name=viewport content='width=device-width'><body style='margin:0'>"
                 "<div id=b style='width:100vw;height:100vh;touch-action:none'></div><script>"
                 f"var t=window.t=[];var ws=new WebSocket('ws://127.0.0.1:{fport}/');"
                 "document.getElementById('b').addEventListener('pointerdown',function(){"
                 "t.push(performance.timeOrigin+performance.now());ws.send('p');});"
                 "</script>").encode()

    class BarePage(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(bare_page)))
            self.end_headers()
            self.wfile.write(bare_page)

        def log_message(self, *args):
            pass

    httpd = http.server.HTTPServer(("127.0.0.1", 0), BarePage)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    bare = Page(browser)
    bare.navigate(f"http://127.0.0.1:{httpd.server_address[1]}/")
    if not bare.wait("window.t !== undefined && ws.readyState === 1"):
        fail("the bare page did not connect")
    taps(bare, "b", PRESSES, 0.05)
    floor_handled = [float(floor.stdout.readline().split()[1]) for _ in range(PRESSES)]
    floor_pressed = bare.eval("window.t")
    floor_ms = [h - p for h, p in zip(floor_handled, floor_pressed)]
    bare.close()
    httpd.shutdown()

    # Four phones connected, the entry screen idle.
    pages = {1: phone}
    for seat in (2, 3, 4):
        pages[seat] = Page(browser, own_phone=True)
        pages[seat].navigate(urls[seat])
    for seat, page in pages.items():
        if not page.wait("window.kwizora && kwizora.state === 'joined'"):
            fail(f"phone {seat} did not join")
    time.sleep(3)
    c0 = cpu_seconds(game.pid)
    time.sleep(CPU_SECONDS)
    idle_phones = (cpu_seconds(game.pid) - c0) / CPU_SECONDS * 100

    # The rhythm while four phones press ten times a second each, in a battle.
    wid = subprocess.run(["xdotool", "search", "--pid", str(game.pid), "--name", "ＫＷＩＺＯＲＡ"],
                         capture_output=True, text=True).stdout.split()
    if not wid:
        fail("no game window")

    def in_battle():
        p = [int(x[1]) for x in log_lines("P")[-3:]]
        return len(p) == 3 and all(abs(b - a - 150000) < 40000 for a, b in zip(p, p[1:]))

    def start():
        if in_battle():
            return True
        subprocess.run(["xdotool", "key", "--window", wid[0], "space"])
        time.sleep(0.5)
        return False

    until(start, 30, "no battle began")
    time.sleep(2)
    first = len(log_lines("P"))
    points = {seat: page.centre("up") for seat, page in pages.items()}
    order = [1, 2, 3, 4]
    i = 0
    t0 = time.time()
    while len(log_lines("P")) - first < RHYTHM_INTERVALS + 1:
        seat = order[i % 4]
        pages[seat].tap(*points[seat])
        i += 1
        # 40 taps a second in all: ten for each phone.
        delay = t0 + i / 40.0 - time.time()
        if delay > 0:
            time.sleep(delay)
        if time.time() - t0 > 120:
            fail("the pulses stopped")
    pulses = [int(p[1]) for p in log_lines("P")[first:first + RHYTHM_INTERVALS + 1]]
    gaps = [(b - a) / 1000.0 for a, b in zip(pulses, pulses[1:])]
    print(f"phone_input: rhythm with four phones pressing: {len(gaps)} intervals over "
          f"{time.time() - t0:.1f} s, {i} taps; min {min(gaps):.3f} p50 {percentile(gaps, 50):.3f}"
          f" p99 {percentile(gaps, 99):.3f} max {max(gaps):.3f} ms", flush=True)

    summary("finger down to the game's key handler", game_ms)
    summary("floor, a bare page to a bare server", floor_ms)
    print(f"phone_input: entry screen CPU over {CPU_SECONDS} s: {idle_alone:.3f} % of a core"
          f" alone, {idle_phones:.3f} % with four phones", flush=True)
    result("input_phone_to_handler_p50_ms", percentile(game_ms, 50))
    result("input_phone_to_handler_p99_ms", percentile(game_ms, 99), "<=", 5)
    result("input_phone_floor_p50_ms", percentile(floor_ms, 50))
    result("input_phone_floor_p99_ms", percentile(floor_ms, 99))
    result("cpu_entry_no_phones_percent_of_core", idle_alone)
    result("cpu_entry_phones_percent_of_core", idle_phones, "<", 0.3)
    result("rhythm_phones_p99_ms", percentile(gaps, 99), "<=", 152)
finally:
    if browser:
        browser.close()
    for p in (floor, game):
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
    subprocess.run(["rm", "-rf", work])
