#!/usr/bin/env python3
"""Signs in on the demo school with a real browser (headless Chromium) and reaches the course
centre: loads the sign-in page with ?username=…&password=…&auto=1, whose script signs in through
/login.do and goes to /account/myCourseRedirect/toCourse, then waits for that page and prints one
JSON line {"url": …, "title": …, "heading": …, "account": …}. With --screenshot it also saves a
PNG of the course centre. Exit code 0 when the course centre was reached, 1 otherwise.

usage: browser_check.py --site http://127.0.0.1:8360 [--user zhangsan --password 123456]
                        [--screenshot FILE] [--timeout SECONDS] [--chromium PROGRAM]

Chromium is driven over its DevTools pipe (--remote-debugging-pipe), so nothing but the demo
school is reached over the network.
"""
import argparse
import base64
import json
import os
import shutil
import sys
import tempfile
import time
import urllib.parse

PROBE = """JSON.stringify({
  url: location.href,
  title: document.title,
  heading: (document.getElementById('course-centre') || {}).textContent || null,
  account: (document.getElementById('account') || {}).textContent || null
})"""


class DevTools:
    """Messages over Chromium's debugging pipe: JSON texts each ended by a NUL byte."""

    def __init__(self, to_browser, from_browser):
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.buffer = b""
        self.next_id = 0

    def call(self, method, params=None, session=None, deadline=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                if deadline and time.monotonic() > deadline:
                    raise TimeoutError(method)
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    raise ConnectionError("the browser closed its pipe")
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(text)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default="http://127.0.0.1:8360")
    parser.add_argument("--user", default="zhangsan")
    parser.add_argument("--password", default="123456")
    parser.add_argument("--screenshot")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()

    query = urllib.parse.urlencode({"username": args.user, "password": args.password, "auto": "1"})
    start = f"{args.site.rstrip('/')}/orinplayer/toLogin?{query}"
    profile = tempfile.mkdtemp(prefix="orin-demo-browser-")
    commands_read, commands_write = os.pipe()
    events_read, events_write = os.pipe()
    browser = os.posix_spawn(
        args.chromium,
        [args.chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--disable-background-networking", "--remote-debugging-pipe",
         f"--user-data-dir={profile}", "--window-size=1200,1600", start],
        os.environ,
        file_actions=[(os.POSIX_SPAWN_DUP2, commands_read, 3), (os.POSIX_SPAWN_DUP2, events_write, 4),
                      (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    os.close(commands_read)
    os.close(events_write)
    devtools = DevTools(commands_write, events_read)
    deadline = time.monotonic() + args.timeout
    state = {}
    reached = False
    try:
        pages = []
        while not pages and time.monotonic() < deadline:
            targets = devtools.call("Target.getTargets", deadline=deadline)["targetInfos"]
            pages = [t for t in targets if t["type"] == "page"]
            if not pages:
                time.sleep(0.1)
        session = devtools.call("Target.attachToTarget", {"targetId": pages[0]["targetId"], "flatten": True},
                                deadline=deadline)["sessionId"]
        while time.monotonic() < deadline:
            result = devtools.call("Runtime.evaluate", {"expression": PROBE, "returnByValue": True},
                                   session=session, deadline=deadline)
            value = result.get("result", {}).get("value")
            if value:
                state = json.loads(value)
                if state.get("heading"):
                    reached = True
                    break
            time.sleep(0.2)
        if reached and args.screenshot:
            shot = devtools.call("Page.captureScreenshot", {"format": "png"}, session=session, deadline=deadline)
            with open(args.screenshot, "wb") as out:
                out.write(base64.b64decode(shot["data"]))
        devtools.call("Browser.close", deadline=time.monotonic() + 5)
    except (TimeoutError, ConnectionError, RuntimeError, OSError) as problem:
        state["problem"] = str(problem)
    finally:
        for _ in range(50):
            if os.waitpid(browser, os.WNOHANG)[0]:
                break
            time.sleep(0.1)
        else:
            os.kill(browser, 9)
            os.waitpid(browser, 0)
        shutil.rmtree(profile, ignore_errors=True)
    print(json.dumps(state, ensure_ascii=False))
    return 0 if reached else 1


if __name__ == "__main__":
    sys.exit(main())
