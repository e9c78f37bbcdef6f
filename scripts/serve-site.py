#!/usr/bin/env python3
"""Serves a built carryon site on 127.0.0.1 as a careful static host does.

    scripts/serve-site.py [--port N] [--stop-at-eof] SITE   (port 0: any free port)

Every file goes out with its type (application/wasm for the WebAssembly, so
that browsers compile it while it streams), a strong ETag made from the bytes
sent and `Cache-Control: no-cache`: a browser keeps its copy but asks each
time whether it still stands, and a matching If-None-Match is answered 304
without a body. The file names carry no version, so nothing may be kept
unasked, or a new page could meet an old script; the service worker keeps the
offline copy, and it is versioned by the site's content. Where the build left
FILE.gz beside FILE and the request accepts gzip, FILE.gz is sent with
Content-Encoding: gzip. Each request is logged on stderr with the body bytes
sent; the line "serving on URL" on stdout says where.
"""
import argparse
import hashlib
import http.server
import os
import sys
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".gz": "application/gzip",
}


def accepts_gzip(header):
    """Whether an Accept-Encoding value allows gzip (a q of 0 refuses it)."""
    for item in (header or "").split(","):
        coding, _, params = item.strip().partition(";")
        if coding.strip().lower() not in ("gzip", "x-gzip", "*"):
            continue
        quality = params.strip().lower()
        if quality.startswith("q="):
            try:
                return float(quality[2:]) > 0
            except ValueError:
                return False
        return True
    return False


def etag_matches(header, etag):
    """Whether If-None-Match names `etag` (weakly compared) or is *."""
    if header is None:
        return False
    tags = [tag.strip() for tag in header.split(",")]
    return "*" in tags or any(tag.removeprefix("W/") == etag for tag in tags)


class SiteHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The headers and the body go out in two writes: without this, the
    # client's delayed acknowledgement holds the body back for 40 ms.
    disable_nagle_algorithm = True
    server_version = "carryon-site"
    sys_version = ""
    site = "."

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the browser closed the page or the connection: nothing to answer

    def do_GET(self):
        self.respond(with_body=True)

    def do_HEAD(self):
        self.respond(with_body=False)

    def find_file(self):
        """The site's regular file that the request's path names, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        parts = [part for part in path.split("/") if part]
        if any(part.startswith(".") for part in parts):
            return None
        file = os.path.realpath(os.path.join(self.site, *parts))
        if not file.startswith(self.site + os.sep) or not os.path.isfile(file):
            return None
        return file

    def respond(self, with_body):
        file = self.find_file()
        if file is None:
            return self.send_plain(404, "Not found\n", with_body)
        headers = {"Content-Type": TYPES.get(os.path.splitext(file)[1], "application/octet-stream"),
                   "Cache-Control": "no-cache",
                   "X-Content-Type-Options": "nosniff"}
        sent = file
        if os.path.isfile(file + ".gz"):
            headers["Vary"] = "Accept-Encoding"
            if accepts_gzip(self.headers.get("Accept-Encoding")):
                sent = file + ".gz"
                headers["Content-Encoding"] = "gzip"
        try:
            with open(sent, "rb") as source:
                body = source.read()
        except OSError:
            return self.send_plain(404, "Not found\n", with_body)
        headers["ETag"] = '"' + hashlib.sha256(body).hexdigest()[:32] + '"'
        if etag_matches(self.headers.get("If-None-Match"), headers["ETag"]):
            del headers["Content-Type"]
            headers.pop("Content-Encoding", None)
            return self.send(304, headers, b"", with_body)
        self.send(200, headers, body, with_body)

    def send_plain(self, status, text, with_body):
        self.send(status, {"Content-Type": "text/plain; charset=utf-8", "Cache-Control": "no-cache"},
                  text.encode(), with_body)

    def send(self, status, headers, body, with_body):
        self.send_response_only(status)
        self.send_header("Date", self.date_time_string())
        for name, value in headers.items():
            self.send_header(name, value)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        sent = len(body) if with_body and status != 304 else 0
        if sent:
            self.wfile.write(body)
        self.log_request(status, sent)


def main():
    parser = argparse.ArgumentParser(description="Serves a built carryon site on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=8000, help="the port (0: any free one)")
    parser.add_argument("--stop-at-eof", action="store_true",
                        help="end when standard input closes (when the program that started it ends)")
    parser.add_argument("site", help="the site's folder, as scripts/web builds it")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.site, "index.html")):
        sys.exit(f"serve-site: no index.html in {options.site}: build the site with scripts/web --no-serve")
    SiteHandler.site = os.path.realpath(options.site)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), SiteHandler)
    except OSError as error:
        sys.exit(f"serve-site: cannot serve on 127.0.0.1:{options.port}: {error.strerror}")
    server.daemon_threads = True
    if options.stop_at_eof:
        threading.Thread(target=lambda: (sys.stdin.buffer.read(), server.shutdown()), daemon=True).start()
    print(f"scripts/web: serving on http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
