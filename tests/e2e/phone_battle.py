"""A phone in headless Chromium plays seat 1 of the game, on the X server run_phones.sh started.

It joins from the address the join window's code carries (its host replaced by 127.0.0.1),
plays a battle with the page's Decide, is closed in the next battle while the seat's keys go
on working, and takes the seat back when opened again.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from cdp import Chromium, Page  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--url", required=True)
ap.add_argument("--wid", required=True)
ap.add_argument("--geometry", required=True, help="X Y HEIGHT of the game window's content")
ap.add_argument("--profile", required=True)
ap.add_argument("--shot", required=True)
args = ap.parse_args()
X, Y, H = (int(v) for v in args.geometry.split())
top = Y + H - 309  # the game area's first row


def fail(message):
    print("phones: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pixel(x, y):
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                          "txt:-"], capture_output=True, text=True).stdout
    return out.split("(")[1].split(")")[0].replace(" ", "") if "(" in out else ""


def scene():
    p = pixel(X + 300, top + 40)
    return {"0,0,128": "entry", "0,128,0": "battle"}.get(p, p)


def verdict_on_seat_1():
    """Seat 1's panel shows its answer judged: the right answer's colour or the wrong one's."""
    out = subprocess.run(["import", "-window", "root", "-crop",
                          f"100x90+{X + 24}+{top + 84 + 25}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    return "(128,255,255)" in out.replace(" ", "") or "(255,128,128)" in out.replace(" ", "")


def seat_1_block():
    """The first line of seat 1's block on the entry screen (ＭＡＮ or ＣＯＭｎ)."""
    return subprocess.run(["import", "-window", "root", "-crop", f"99x24+{X + 178}+{top + 184}",
                           "-depth", "8", "txt:-"], capture_output=True, text=True).stdout


def seat_1_a_person(person):
    """Back to a person: a tap that landed as the battle ended stepped the seat on."""
    until(lambda: scene() == "entry", 60, "the entry screen did not come")
    for _ in range(6):
        time.sleep(0.3)
        if seat_1_block() == person:
            return
        key("q")
    fail("seat 1 did not come back to a person")


def key(name):
    subprocess.run(["xdotool", "key", "--window", args.wid, name])


def until(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return
        time.sleep(0.1)
    fail(what)


def start_battle():
    until(lambda: scene() == "entry", 60, "the entry screen did not come")

    def started():
        if scene() == "battle":
            return True
        key("space")  # the host starts it; the phone cannot
        return False

    until(started, 20, "no battle began")


browser = Chromium(args.profile)
try:
    phone = Page(browser)
    phone.navigate(args.url)
    if not phone.wait("window.kwizora && kwizora.state === 'joined'"):
        fail("the page did not join: " + str(phone.eval("document.body.innerText")))
    if phone.eval("document.getElementById('seat').textContent") != "席 1":
        fail("the seat's number is not shown")
    phone.wait("document.getElementById('rtt').textContent !== ''", 5)
    phone.screenshot(args.shot)

    # A battle of the phone's seat and three computers, played with the page's Decide.
    until(lambda: scene() == "entry", 30, "the entry screen did not come")
    person = seat_1_block()
    start_battle()
    decide = phone.centre("decide")
    judged = False
    while scene() != "entry":
        phone.tap(*decide)
        judged = judged or verdict_on_seat_1()
        time.sleep(0.05)
    if not judged:
        fail("the phone's Decide was never judged in the battle")
    acks = phone.eval("kwizora.acks")
    if not acks:
        fail("no press was acknowledged")
    print(f"phones: battle played from the page, {acks} presses acknowledged")

    seat_1_a_person(person)

    # The connection drops (closed from under the page): the page connects again by itself
    # and holds the same seat.
    proto = phone.call("Runtime.evaluate", {"expression": "WebSocket.prototype"})["result"]
    sockets = phone.call("Runtime.queryObjects", {"prototypeObjectId": proto["objectId"]})
    phone.call("Runtime.callFunctionOn", {"objectId": sockets["objects"]["objectId"],
                                          "functionDeclaration":
                                          "function() { this.forEach(function(w) { w.close(); }); }"})
    if not phone.wait("kwizora.state !== 'joined'", 5):
        fail("the socket did not close")
    if not phone.wait("kwizora.state === 'joined' && kwizora.seat === 1", 10):
        fail("the page did not connect again: " + str(phone.eval("document.body.innerText")))
    acks = phone.eval("kwizora.acks")
    phone.tap(*decide)
    if not phone.wait(f"kwizora.acks > {acks}", 5):
        fail("no answer after connecting again")
    print("phones: the page connected again by itself to its seat")
    seat_1_a_person(person)  # that tap stepped it on

    # The page goes during the next battle: the seat is on its keys again.
    start_battle()
    phone.close()
    judged = False
    # Seat 1's Decide key, pressed as often as a player would hammer it.
    hammer = subprocess.Popen(["xdotool", "key", "--window", args.wid, "--repeat", "2000",
                               "--delay", "30", "a"])
    try:
        while scene() == "battle" and not judged:
            judged = verdict_on_seat_1()
    finally:
        hammer.kill()
        hammer.wait()
    if not judged:
        fail("seat 1's key did nothing once the page was closed")

    # Opened again, it takes its seat back.
    again = Page(browser)
    again.navigate(args.url)
    if not again.wait("window.kwizora && kwizora.state === 'joined' && kwizora.seat === 1"):
        fail("the reopened page did not take its seat back: " +
             str(again.eval("document.body.innerText")))
    until(lambda: scene() == "entry", 90, "the second battle did not end")
    print("phones: the page closed and reopened took its seat back")
finally:
    browser.close()
