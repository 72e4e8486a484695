#!/usr/bin/env python3
"""Runs a script in a page of a running client through Chromium's DevTools protocol, for scripts
that drive the client as a learner would (the client started with
QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:PORT).

    page_eval.py PORT ADDRESS-PART SCRIPT

The page is the first whose address contains ADDRESS-PART; the script's value is printed as JSON.
Exit code 1 when no such page is open, 2 when the script threw. Only the standard library: a
plain WebSocket client for the one exchange this needs (loopback only).
"""
import base64
import json
import os
import socket
import struct
import sys
import urllib.parse
import urllib.request


def pages(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as reply:
        return json.load(reply)


def send_text(sock, text):
    payload = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(payload) < 126:
        head += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
    sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("the DevTools connection closed")
        data += chunk
    return data


def read_message(sock):
    message = b""
    while True:
        first, second = read_exact(sock, 2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", read_exact(sock, 2))[0]
        elif length == 127:
            length = struct.unpack(">Q", read_exact(sock, 8))[0]
        data = read_exact(sock, length)
        if first & 0x0F in (0x1, 0x0):
            message += data
            if first & 0x80:
                return message.decode()


def evaluate(socket_url, script):
    address = urllib.parse.urlparse(socket_url)
    sock = socket.create_connection((address.hostname, address.port), timeout=30)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f"GET {address.path} HTTP/1.1\r\nHost: {address.netloc}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += read_exact(sock, 1)
    if b" 101 " not in head.split(b"\r\n")[0]:
        raise ConnectionError(head.decode(errors="replace"))
    send_text(sock, json.dumps({"id": 1, "method": "Runtime.evaluate",
                                "params": {"expression": script, "returnByValue": True, "awaitPromise": True}}))
    while True:
        reply = json.loads(read_message(sock))
        if reply.get("id") == 1:
            sock.close()
            return reply.get("result", {})


def main():
    port, part, script = sys.argv[1], sys.argv[2], sys.argv[3]
    for page in pages(port):
        if part in page.get("url", "") and page.get("webSocketDebuggerUrl"):
            result = evaluate(page["webSocketDebuggerUrl"], script)
            if "exceptionDetails" in result:
                print(json.dumps(result["exceptionDetails"]), file=sys.stderr)
                return 2
            print(json.dumps(result.get("result", {}).get("value")))
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
