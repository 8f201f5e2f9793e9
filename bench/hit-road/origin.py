#!/usr/bin/env python3
"""The benchmark's fake origin: a threaded HTTP server on 127.0.0.1 that
serves pages of the HTML benchmark corpus generator (fixed seed) and counts
the requests it answers.

  /page100k.html       a 100 KB HTML page (the hit road's page)
  /copy100k.html       the bytes of FOLDER/ours.body (the server's stored hit
                       page, for nginx), read at each request
  /stall...            answers after 60 s (fetches that hang)
  anything else        a 200 KB HTML page (the miss road's pages; the query
                       is ignored, so unique queries all get the same bytes)
  /__count             the number of page requests answered so far (not
                       counted itself)

Usage: origin.py PORT TARGET_HOST [FOLDER]  (links to www.example.com in the pages
point at TARGET_HOST, the host and port the mirror site targets).
       origin.py --page FILE TARGET_HOST  writes the 200 KB page to FILE
(bench/rewrite/run races the miss road's rule steps on it)."""

import http.server
import importlib.machinery
import os
import random
import socketserver
import sys
import threading
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
# A block the fixture's delete rule cuts out (the run checks that it is gone).
MARKER = b'<p class="ad"><!-- ad start -->ADVERT<!-- ad end --></p>\n'


def load_corpus():
    path = os.path.join(HERE, "..", "html", "make-corpus")
    loader = importlib.machinery.SourceFileLoader("make_corpus", path)
    module = types.ModuleType("make_corpus")
    loader.exec_module(module)
    return module


def make_pages(target_host):
    corpus = load_corpus()
    rng = random.Random(20261231)
    pages = {}
    for name, kb in (("small", 100), ("big", 200)):
        data = corpus.page(rng, kb * 1024, rich=True, tail="")
        data = data.replace(b"</body>", MARKER + b"</body>", 1)
        pages[name] = data.replace(b"www.example.com", target_host.encode())
    return pages


class Counter:
    def __init__(self):
        self.lock = threading.Lock()
        self.count = 0

    def add(self):
        with self.lock:
            self.count += 1


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--page":
        with open(sys.argv[2], "wb") as f:
            f.write(make_pages(sys.argv[3])["big"])
        return
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: origin.py PORT TARGET_HOST [FOLDER] | origin.py --page FILE TARGET_HOST")
    port, target_host = int(sys.argv[1]), sys.argv[2]
    folder = sys.argv[3] if len(sys.argv) == 4 else "."
    pages = make_pages(target_host)
    counter = Counter()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            if self.path == "/__count":
                body = str(counter.count).encode()
                content_type = "text/plain"
            elif self.path.startswith("/copy100k.html"):
                with open(os.path.join(folder, "ours.body"), "rb") as f:
                    body = f.read()
                content_type = "text/html; charset=utf-8"
            else:
                counter.add()
                if self.path.startswith("/stall"):
                    time.sleep(60)
                body = pages["small" if self.path.startswith("/page100k.html") else "big"]
                content_type = "text/html; charset=utf-8"
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True
        request_queue_size = 512

    server = Server(("127.0.0.1", port), Handler)
    print("origin listening on 127.0.0.1:%d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
