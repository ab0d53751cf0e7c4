#!/usr/bin/env python3
"""The bench's loopback key server: serves a status page at / and a key
information document at /keyinfo.xml on each address given, e.g.

    loopback_server.py 127.0.9.1:6002=keys:3 127.0.9.13:6002=size:1073741824

It prints "ready" once every address is bound. It stops by itself after
--lifetime seconds or --max-requests requests, whichever comes first, and
refuses any address outside 127.0.9.0/24."""

import argparse
import http.server
import ipaddress
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents  # noqa: E402

ALLOWED = ipaddress.ip_network("127.0.9.0/24")
STATUS_PAGE = b"<html><body><h1>Key server</h1><a href=\"keyinfo.xml\">keys</a></body></html>\n"


class Budget:
    def __init__(self, requests):
        self.left = requests
        self.lock = threading.Lock()
        self.spent = threading.Event()

    def take(self):
        with self.lock:
            self.left -= 1
            if self.left <= 0:
                self.spent.set()
            return self.left >= 0


def handler_for(document, budget):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out as separate writes: with Nagle's algorithm
        # on, the body would wait for the client's delayed acknowledgement
        # (some 40 ms on loopback), and every inquiry would measure that.
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def do_GET(self):
            if not budget.take():
                self.send_error(503)
                return
            if self.path == "/":
                self.reply([STATUS_PAGE], len(STATUS_PAGE), "text/html")
            elif self.path == "/keyinfo.xml":
                self.reply(document.chunks(), document.size, "text/xml")
            else:
                self.send_error(404)

        def reply(self, chunks, length, kind):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(length))
            self.end_headers()
            for chunk in chunks:
                self.wfile.write(chunk)

    return Handler


def parse_site(text):
    address, _, what = text.partition("=")
    host, _, port = address.rpartition(":")
    if ipaddress.ip_address(host) not in ALLOWED:
        raise SystemExit("loopback_server: %s is not one of the bench's loopback addresses" % host)
    kind, _, value = what.partition(":")
    if kind == "keys":
        document = documents.PaddedDocument(0, keys=int(value))
    elif kind == "size":
        document = documents.PaddedDocument(int(value))
    else:
        raise SystemExit("loopback_server: unknown document %s" % what)
    return (host, int(port)), document


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sites", nargs="+")
    parser.add_argument("--lifetime", type=float, default=1800)
    parser.add_argument("--max-requests", type=int, default=200000)
    args = parser.parse_args()
    budget = Budget(args.max_requests)
    servers = []
    for site in args.sites:
        address, document = parse_site(site)
        server = http.server.ThreadingHTTPServer(address, handler_for(document, budget))
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    print("ready", flush=True)
    budget.spent.wait(args.lifetime)
    for server in servers:
        server.shutdown()


if __name__ == "__main__":
    main()
