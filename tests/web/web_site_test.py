#!/usr/bin/env python3
"""The browser build in a real browser: builds the site with scripts/web.sh (the libraries come
from the user's cache after the first run), serves it from 127.0.0.1 and plays it in headless
Chromium through the DevTools protocol (tests/web/cdp.py, standard library only):

  - at 1280 x 768 the page reaches the game screen, a click on Spin plays a spin, and the balance
    on the screen changes by the bet and the spin's win; after a reload (the store in
    IndexedDB) the balance and the spin count are the same;
  - at a phone's 390 x 844 (portrait, pixel ratio 3, touch) the portrait layout shows, a tap on
    Spin plays a spin, and turning the phone to landscape while the reels run keeps the spin
    and shows the landscape layout;
  - the same seed plays the same first spin (window and win) in the browser and in the desktop
    program (headless, --seed).

Screenshots are kept in --shots. Exit status 77 (a skip) only when the web toolchain is not
installed."""

import argparse
import functools
import http.server
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
# Generous bounds on conditions the page reaches by itself; a loaded 2-core machine meets them.
LOAD_LIMIT = 120
SPIN_LIMIT = 60


# The intervals between the page's next 300 animation frames, in milliseconds.
FRAME_TIMES = """new Promise(done => {
  const times = [];
  function frame(t) { times.push(t); if (times.length < 301) requestAnimationFrame(frame);
                      else done(times.slice(1).map((v, i) => v - times[i])); }
  requestAnimationFrame(frame);
})"""


SHOTS = []


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".data": "application/octet-stream", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def coins(text):
    digits = re.sub(r"[^0-9.]", "", text or "")
    return float(digits) if digits else None


def state(page):
    return page.evaluate("(window.Module && Module._nl_page_state) ? ninelines.state() : null")


def wait_for(page, what, condition, limit):
    start = time.monotonic()
    last = None
    while time.monotonic() - start < limit:
        try:
            last = state(page)
        except (RuntimeError, ConnectionError):
            last = None  # a page between documents
        if last and condition(last):
            return last
        time.sleep(0.05)
    tail = "\n".join(page.console[-15:])
    brief = {k: v for k, v in (last or {}).items() if k != "last"}
    if last and last.get("last"):
        brief["last"] = {k: last["last"].get(k) for k in ("id", "balanceBefore", "balanceAfter", "totalBet")}
    page.screenshot(os.path.join(SHOTS[0], "failed.png")) if SHOTS else None
    raise Failure(f"{what}: not reached in {limit} s; last state {json.dumps(brief)}\nconsole:\n{tail}")


def playable(s):
    return s.get("scene") == "Game" and s.get("spin", {}).get("ready") and coins(s.get("balance")) is not None


def settle(page, s):
    """Waits until Spin has stopped moving (the screen's opening animation brings it in) and the
    balance has stopped counting."""
    for _ in range(int(LOAD_LIMIT / 0.25)):
        time.sleep(0.25)
        now = wait_for(page, "the game screen", playable, LOAD_LIMIT)
        if (abs(now["spin"]["x"] - s["spin"]["x"]) < 0.5 and abs(now["spin"]["y"] - s["spin"]["y"]) < 0.5
                and now["balance"] == s["balance"]):
            return now
        s = now
    raise Failure("Spin never stopped moving")


def open_game(page, url):
    start = time.monotonic()
    page.navigate(url)
    s = wait_for(page, "the game screen", playable, LOAD_LIMIT)
    seconds = time.monotonic() - start
    return settle(page, s), seconds


def play_spin(page, before, press, during=None):
    """Presses Spin (a click or a tap at its place on the page) and waits until the spin is
    settled and shown: the count is one more and the balance on screen is the record's."""
    spin = before["spin"]
    press(spin["x"], spin["y"])
    if during:
        during()
    count = before.get("totalSpin", 0)

    def settled(s):
        last = s.get("last") or {}
        return (s.get("totalSpin") == count + 1 and last.get("id", 0) > (before.get("last") or {}).get("id", 0)
                and s.get("spin", {}).get("ready") and coins(s.get("balance")) == round(last["balanceAfter"]))

    after = wait_for(page, "a settled spin", settled, SPIN_LIMIT)
    record = after["last"]
    win = record["lineWin"] + record["scatterReturn"] + record["jackpotWin"] + record["bonusWin"]
    charged = 0 if record["free"] else record["totalBet"]
    shown_before = coins(before["balance"])
    shown_after = coins(after["balance"])
    check(abs(shown_after - (shown_before - charged + win)) < 0.5,
          f"the balance on screen went from {before['balance']} to {after['balance']}, "
          f"not by the bet {charged} and the win {win}")
    return after, record


def wait_stored(page):
    return wait_for(page, "the store copied to IndexedDB", lambda s: not s.get("storing"), 30)


def desktop_first_spin(program, seed, work):
    """The first spin of a fresh store in the desktop program, headless, with the seed."""
    data = os.path.join(work, "desktop-data")
    cache = os.path.join(work, "desktop-cache")
    run = subprocess.run([program, "--headless", "--seed", str(seed), "--data-dir", data, "--cache-dir", cache,
                          "--click", "Spin@4", "--run-for", "14", "--screenshot",
                          os.path.join(work, "desktop-seed.png")],
                         capture_output=True, text=True, timeout=300)
    check(run.returncode == 0, f"the desktop program failed: {run.stderr[-800:]}")
    db = sqlite3.connect(os.path.join(data, "prefs.sqlite3"))
    try:
        row = db.execute("SELECT sval FROM prefs WHERE key = 'recall'").fetchone()
    finally:
        db.close()
    check(row is not None, "the desktop program recorded no spin")
    records = json.loads(row[0])
    return records[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the source tree (for scripts/web.sh)")
    parser.add_argument("--host-build", required=True, help="the desktop build tree with the content")
    parser.add_argument("--tree", required=True, help="the browser build's tree")
    parser.add_argument("--site", required=True, help="where the site is written")
    parser.add_argument("--shots", required=True, help="where the screenshots are kept")
    parser.add_argument("--seed", type=int, default=424242)
    args = parser.parse_args()

    for tool, package in (("emcc", "emscripten"), ("chromium", "chromium")):
        if shutil.which(tool) is None:
            print(f"web test: skipped: {tool} is not installed (scripts/setup.sh installs {package})")
            return SKIP
    if not os.path.isdir("/usr/include/fast_float"):
        print("web test: skipped: libfast-float-dev is not installed (scripts/setup.sh installs it)")
        return SKIP

    env = dict(os.environ, NINELINES_WEB_HOST=args.host_build, NINELINES_WEB_SKIP_CONTENT="1")
    start = time.monotonic()
    # --tests: the number texts' tests built for the browser run too (under node).
    build = subprocess.run([os.path.join(args.source, "scripts", "web.sh"), "--tests", "--tree", args.tree, "--out", args.site],
                           env=env)
    print(f"web test: the site built in {time.monotonic() - start:.0f} s")
    if build.returncode != 0:
        print("web test: scripts/web.sh failed")
        return 1

    os.makedirs(args.shots, exist_ok=True)
    SHOTS.append(args.shots)
    work = tempfile.mkdtemp(prefix="ninelines-web-test-")
    server, base = serve(args.site)
    browser = cdp.Browser()
    try:
        # ---- a desktop-sized window
        page = browser.new_page()
        page.set_size(1280, 768)
        first, seconds = open_game(page, f"{base}?seed={args.seed}")
        print(f"web test: 1280x768: playable {seconds:.2f} s after the page was opened; balance {first['balance']}")
        page.screenshot(os.path.join(args.shots, "wide-game.png"))
        after, record = play_spin(page, first, page.click)
        print(f"web test: 1280x768: spin {after['totalSpin']} bet {record['totalBet']} win "
              f"{record['lineWin'] + record['scatterReturn'] + record['jackpotWin'] + record['bonusWin']}; "
              f"balance {first['balance']} -> {after['balance']}")
        page.screenshot(os.path.join(args.shots, "wide-after-spin.png"))
        wait_stored(page)
        page.call("Page.reload", ignoreCache=True)
        again = settle(page, wait_for(page, "the game screen after a reload", playable, LOAD_LIMIT))
        check(again["lasting"] and again["balance"] == after["balance"]
              and again.get("totalSpin") == after.get("totalSpin"),
              f"after a reload the balance is {again['balance']} and the spin count {again.get('totalSpin')}, "
              f"not {after['balance']} and {after.get('totalSpin')}")
        print(f"web test: reloaded: balance {again['balance']}, spin count {again.get('totalSpin')}")
        page.screenshot(os.path.join(args.shots, "wide-reloaded.png"))

        # A second page of the game while this one is open keeps nothing (the store has one owner).
        second = browser.new_page()
        second.set_size(1280, 768)
        other, _ = open_game(second, base)
        check(not other["lasting"], "a second page of the game also owns the store")
        second.close()
        page.close()

        # ---- a phone, portrait, turned to landscape while the reels run
        phone = browser.new_page()
        phone.set_size(390, 844, scale=3, mobile=True)
        pfirst, pseconds = open_game(phone, f"{base}?seed={args.seed + 1}")
        check(pfirst["balance"] == after["balance"] and pfirst["lasting"],
              "the phone's page does not show the stored balance")
        check(pfirst.get("portrait"), "the phone held upright does not show the portrait layout")
        phone.screenshot(os.path.join(args.shots, "phone-portrait.png"))

        def rotate():
            time.sleep(0.3)
            phone.set_size(844, 390, scale=3, mobile=True)

        pafter, precord = play_spin(phone, pfirst, phone.tap, during=rotate)
        print(f"web test: 390x844 (turned mid-spin): playable in {pseconds:.2f} s; spin {pafter['totalSpin']}; "
              f"balance {pfirst['balance']} -> {pafter['balance']}")
        check(not state(phone).get("portrait"), "the phone turned to landscape still shows the portrait layout")
        phone.screenshot(os.path.join(args.shots, "phone-landscape-after-spin.png"))

        # A long press holds Spin: auto-play, whose frames are measured.
        phone.call("Page.bringToFront")
        held = settle(phone, wait_for(phone, "the game screen", playable, LOAD_LIMIT))
        phone.tap(held["spin"]["x"], held["spin"]["y"], hold=2.6)
        wait_for(phone, "auto-play after a long press", lambda s: s.get("auto"), SPIN_LIMIT)
        wait_for(phone, "auto-play spinning", lambda s: s.get("totalSpin", 0) >= held["totalSpin"] + 2, SPIN_LIMIT)
        frames = phone.evaluate(FRAME_TIMES)
        engine = state(phone)
        gaps = sorted(frames)
        print(f"web test: auto-play (phone, landscape): {len(gaps)} animation frames, interval median "
              f"{gaps[len(gaps) // 2]:.1f} ms, 95th percentile {gaps[int(len(gaps) * 0.95)]:.1f} ms; the engine's "
              f"own work {engine['frameMs']:.2f} ms a frame on average (peak {engine['frameMsMax']:.1f} ms)")
        phone.screenshot(os.path.join(args.shots, "phone-auto-play.png"))
        phone.close()

        # ---- against a real game server on another origin (?server=URL), which lets this page in;
        # a fresh profile, as the auto-play above may have left a bonus game open in the store
        browser.close()
        browser = cdp.Browser()
        origin = base.rstrip("/")
        server_log = open(os.path.join(work, "server.log"), "w+")
        game_server = subprocess.Popen([os.path.join(args.host_build, "ninelines-server"), "--listen", "127.0.0.1:0",
                                        "--db", os.path.join(work, "game.db"), "--allow-origin", origin],
                                       stdout=subprocess.PIPE, stderr=server_log, text=True)
        try:
            line = game_server.stdout.readline()
            check(" listening on " in line, f"ninelines-server did not start: {line}")
            server_url = line.split(" listening on ")[1].strip()
            remote = browser.new_page()
            remote.set_size(1280, 768)
            rfirst, _ = open_game(remote, f"{base}?server={server_url}&seed={args.seed}")
            rafter, _ = play_spin(remote, rfirst, remote.click)
            server_log.flush()
            server_log.seek(0)
            served = server_log.read()
            answered = re.findall(r'method=POST path="/PHP/[^"]+" status=200', served)
            check(answered,
                  f"the game server answered no request of the page; its log:\n{served[-800:]}")
            print(f"web test: against ninelines-server at {server_url} (origin {origin} allowed): spin "
                  f"{rafter['totalSpin']}, balance {rfirst['balance']} -> {rafter['balance']}; the server answered "
                  f"{len(answered)} of its posts")
            remote.screenshot(os.path.join(args.shots, "remote-server-after-spin.png"))
        finally:
            game_server.terminate()
            game_server.wait(timeout=30)
            server_log.close()

        # ---- the browser killed right after a spin settles, before its copy can be known done:
        # the page opened again shows the spin whole or not at all, never half of it.
        browser.close()
        profile = os.path.join(work, "kill-profile")
        os.makedirs(profile)
        browser = cdp.Browser(profile=profile)
        victim = browser.new_page()
        victim.set_size(1280, 768)
        kbefore, _ = open_game(victim, f"{base}?seed={args.seed}")
        wait_stored(victim)
        kbefore = state(victim)
        kafter, _ = play_spin(victim, kbefore, victim.click)
        copying = kafter.get("storing")
        browser.kill()
        browser = cdp.Browser(profile=profile)
        revived = browser.new_page()
        revived.set_size(1280, 768)
        kagain, _ = open_game(revived, base)
        seen = (kagain["balance"], kagain.get("totalSpin"))
        check(seen in ((kbefore["balance"], kbefore.get("totalSpin")), (kafter["balance"], kafter.get("totalSpin"))),
              f"after a kill the page shows balance {seen[0]} with spin count {seen[1]}: neither the state before "
              f"the spin ({kbefore['balance']}, {kbefore.get('totalSpin')}) nor after it "
              f"({kafter['balance']}, {kafter.get('totalSpin')})")
        kept = "kept" if seen[1] == kafter.get("totalSpin") else "lost whole"
        print(f"web test: killed after a spin (its copy {'still running' if copying else 'done'}): the spin was "
              f"{kept}; balance {seen[0]}, spin count {seen[1]}")
        browser.close()

        # ---- the same seed in a fresh profile and in the desktop program
        browser = cdp.Browser()
        fresh = browser.new_page()
        fresh.set_size(1280, 768)
        sfirst, _ = open_game(fresh, f"{base}?seed={args.seed}")
        _, web_record = play_spin(fresh, sfirst, fresh.click)
        fresh.screenshot(os.path.join(args.shots, "seeded-after-spin.png"))
        desk = desktop_first_spin(os.path.join(args.host_build, "ninelines"), args.seed, work)
        shutil.copy(os.path.join(work, "desktop-seed.png"), os.path.join(args.shots, "desktop-seeded.png"))
        # The spin's own seed too (a 64-bit number, which the page's JSON reads as a double).
        check(float(web_record["seed"]) == float(desk["seed"]), "the spins' seeds differ")
        for field in ("window", "lineWin", "scatterReturn", "bonusWin", "totalBet"):
            check(web_record[field] == desk[field],
                  f"seed {args.seed}: the browser's {field} is {web_record[field]}, the desktop's {desk[field]}")
        print(f"web test: seed {args.seed}: the same window {web_record['window']} and win {web_record['lineWin']} "
              f"in the browser and on the desktop")
        print(f"web test: screenshots in {args.shots}")
        return 0
    except Failure as e:
        print(f"web test: FAILED: {e}")
        return 1
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
