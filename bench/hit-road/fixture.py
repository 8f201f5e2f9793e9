#!/usr/bin/env python3
"""Writes the hit-road benchmark's files into FOLDER: the SQLite database of
two mirror sites of www.target.test:ORIGIN_PORT (work mode 0, a 1-hour page
lifetime, URL rewriting of four tags): www.mirror.test:SERVER_PORT for the
hit page and www.rules.test:SERVER_PORT, which adds the miss road's rules
(10 delete, 20 replace and 10 node rules, a title rule with its words); the
server's quon.json and nginx's configuration (proxy_cache in front of the
same origin, X-Cache-Status added).

A second configuration, quon-embedded.json, serves the same database on
EMBEDDED_PORT with the embedded default: no memcached, the in-process store.

Usage: fixture.py FOLDER ROOT SERVER_PORT ORIGIN_PORT NGINX_PORT MEMCACHED_PORT IO_THREADS WORKER_THREADS EMBEDDED_PORT"""

import json
import os
import sqlite3
import sys


DELETES = [
    # start word, end word, delete type (0 before, 1 after, 2 middle, 3 both), include start, include end
    ("<!-- block 10:", "<!-- block 12:", 2, 1, 0),
    ("<!-- block 48:", "<!-- block 49:", 2, 1, 0),
    ("<!-- block 90:", "<!-- block 95:", 2, 1, 0),
    ("<!-- block 205:", "<!-- block 213:", 2, 1, 0),
    ('<div class="item" id="n178">', '<div class="item" id="n179">', 2, 1, 0),
    ('<div class="item" id="n301">', '<div class="item" id="n302">', 2, 1, 0),
    ("<noscript>", "</noscript>", 2, 1, 1),
    ("<!-- ad start -->", "<!-- ad end -->", 2, 1, 1),
    ("</body>", "</body>", 1, 0, 0),
    ("<html>", "</html>", 3, 0, 0),
]

REPLACES = [
    # old value, new value, is regex, case sensitive
    ("&nbsp;", "&#160;", 0, 1),
    ("\u95fb", "\u805e", 0, 1),
    ('class="odd"', 'class="even"', 0, 1),
    ("border=0", 'border="0"', 0, 1),
    ('cellpadding="2"', 'cellpadding="3"', 0, 1),
    ("font-size:12px", "font-size:13px", 0, 1),
    ("color:red", "color:#c00", 0, 1),
    ("<BR>", "<br>", 0, 1),
    ("javascript:void(0)", "#", 0, 1),
    ("mailto:info@example.com", "mailto:info@example.net", 0, 1),
    ("&copy;", "\u00a9", 0, 1),
    ("text-decoration: underline", "text-decoration: none", 0, 1),
    ("method=get", "method=post", 0, 1),
    ("ALIGN=center", 'align="center"', 0, 1),
    ("<!--\\s*block \\d+:.*?-->", "", 1, 1),
    ("</tr>\\s+", "</tr>", 1, 1),
    ("(?<w>width|height)=(\\d+)", '${w}="$2"', 1, 1),
    ("<font size=(\\d)>", '<font size="$1">', 1, 0),
    ('<span style="color:red">(.*?)</span>', "<em>$1</em>", 1, 1),
    ("[\\u4e00-\\u9fa5]{7,}", "<b>$0</b>", 1, 1),
]

NODES = [
    # expression, operation type, operation value, attribute, operation index
    ("//form", 0, "", "", 0),
    ("//h1", 1, "Mirror", "", 0),
    ("//img", 4, "lazy", "loading", 0),
    ("//table", 5, "98%", "width", 0),
    ("//td", 6, "", "style", 0),
    ("//a", 7, "data-title", "title", 0),
    ("//div[@id='n243']", 8, "//div[@id='n252']", "", 0),
    ("//h3", 10, '<hr class="sep">', "", 1),
    ("//body", 3, '<p class="footer">mirror</p>', "", 0),
    ("//img", 10, "<span>photo</span>", "", 0),
]

URL_TAGS = [("a", "href"), ("img", "src"), ("link", "href"), ("script", "src")]

TITLE_WORDS = ["news", "daily", "world", "market", "report", "today", "review", "guide"]


def write_database(path, root, server_port, origin_port):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    with open(os.path.join(root, "db", "sqlite", "tables.sql"), encoding="utf-8") as f:
        db.executescript(f.read())
    # Site 1 serves the hit page: URL rewriting only, so its stored answer is
    # the origin's page with its links mapped (a little larger than nginx's
    # copy). Site 2 carries the miss road's rules.
    for site, root_domain in ((1, "mirror.test"), (2, "rules.test")):
        db.execute(
            "INSERT INTO Site (SiteId, SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, "
            "TargetSiteProtoco, TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) "
            "VALUES (?, ?, 'http', ?, 'www', ?, 'http', ?, 'www', 'target.test', 1)",
            (site, root_domain, server_port, root_domain, origin_port))
        db.execute(
            "INSERT INTO SiteSetting (SiteId, Name, IsActive, Charset, StaticExtension, CacheExpireTime, WorkMode, "
            "CollectImage, EnableStatisticalCode, BodyCode) "
            "VALUES (?, 'Default', 1, 'utf-8', 'html', 3600, 0, 1, 0, '<p>[*SiteUrl*] [*CurrentUrl*]</p>')", (site,))
        for priority, (tag, attribute) in enumerate(URL_TAGS, 1):
            db.execute("INSERT INTO UrlEncodingRule (SiteId, TagName, AttributeName, DefaultFileType, Priority) "
                       "VALUES (?, ?, ?, 'html', ?)", (site, tag, attribute, priority))
    db.execute("INSERT INTO SiteUser (UserName, Password, UserType, IsActive) "
               "VALUES ('admin', '21232f297a57a5a743894a0e4a801fc3', 0, 1)")
    for priority, (start, end, kind, include_start, include_end) in enumerate(DELETES, 1):
        db.execute("INSERT INTO DeleteRule (SiteId, Name, StartWord, EndWord, IncludeStartWord, IncludeEndWord, "
                   "CaseSensitive, DeleteType, Priority) VALUES (2, ?, ?, ?, ?, ?, 1, ?, ?)",
                   ("delete %d" % priority, start, end, include_start, include_end, kind, priority))
    for priority, (old, new, regex, case) in enumerate(REPLACES, 1):
        db.execute("INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex, Priority) "
                   "VALUES (2, ?, ?, ?, ?, ?, ?)", ("replace %d" % priority, old, new, case, regex, priority))
    for priority, (expression, kind, value, attribute, index) in enumerate(NODES, 1):
        db.execute("INSERT INTO NodeRule (SiteId, Name, Expression, AttributeName, OperationValue, OperationIndex, "
                   "OperationType, Priority) VALUES (2, ?, ?, ?, ?, ?, ?, ?)",
                   ("node %d" % priority, expression, attribute, value, index, kind, priority))
    db.execute("INSERT INTO TitleCategory (CategoryId, SiteId, CategoryName) VALUES (1, 2, 'words')")
    for word in TITLE_WORDS:
        db.execute("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (2, 1, ?)", (word,))
    db.execute("INSERT INTO TitleOriginalRule (SiteId, Name, RuleType, Delimiter, Count, CategoryId, Priority) "
               "VALUES (2, 'title', 2, ' ', 3, 1, 1)")
    db.commit()
    db.close()


def write_config(folder, server_port, origin_port, memcached_port, io_threads, worker_threads, name="quon.json"):
    config = {
        "ConnectionString": "sqlite:quon.db",
        "DataFolder": ".",
        "MemcachedServers": ["127.0.0.1:%d" % (memcached_port or 0)],
        "Listen": [{"Address": "127.0.0.1", "Port": server_port, "Scheme": "http"}],
        "ServerIoThreads": io_threads,
        "ServerWorkerThreads": worker_threads,
        "ServerQueueCapacity": 4096,
        "ResolveOverrides": {"www.target.test:%d" % origin_port: "127.0.0.1:%d" % origin_port},
    }
    if memcached_port is None:
        del config["MemcachedServers"]
        config["MemcachedInProcessMaxBytes"] = 268435456
    with open(os.path.join(folder, name), "w") as f:
        json.dump(config, f, indent=2)


def write_nginx(folder, nginx_port, origin_port):
    conf = """\
daemon off;
master_process on;
worker_processes 4;
user root;
pid {folder}/nginx.pid;
error_log {folder}/nginx-error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  # nginx at its fastest here: sendfile, cached open files (open, fstat and
  # close were a tenth of its time), no TCP_CORK (tcp_nopush stalls answers
  # of this size on loopback for the 40 ms of a delayed ACK).
  sendfile on;
  open_file_cache max=1000 inactive=60s;
  open_file_cache_valid 60s;
  open_file_cache_errors on;
  tcp_nopush off;
  tcp_nodelay on;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path {folder}/nginx-tmp/body;
  proxy_temp_path {folder}/nginx-tmp/proxy;
  fastcgi_temp_path {folder}/nginx-tmp/fastcgi;
  uwsgi_temp_path {folder}/nginx-tmp/uwsgi;
  scgi_temp_path {folder}/nginx-tmp/scgi;
  proxy_cache_path {folder}/nginx-cache levels=1:2 keys_zone=pages:10m max_size=1g inactive=60m use_temp_path=off;
  upstream origin {{ server 127.0.0.1:{origin_port}; keepalive 16; }}
  server {{
    listen 127.0.0.1:{nginx_port};
    server_name www.mirror.test;
    # The hit page: the origin hands nginx the server's own stored answer, so
    # both send the same bytes.
    location = /page100k.html {{
      proxy_pass http://origin/copy100k.html;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host www.target.test:{origin_port};
      proxy_cache pages;
      proxy_cache_valid 200 60m;
      add_header X-Cache-Status $upstream_cache_status;
    }}
    location / {{
      proxy_pass http://origin;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host www.target.test:{origin_port};
      proxy_cache pages;
      proxy_cache_valid 200 60m;
      add_header X-Cache-Status $upstream_cache_status;
    }}
  }}
}}
""".format(folder=folder, nginx_port=nginx_port, origin_port=origin_port)
    os.makedirs(os.path.join(folder, "nginx-tmp"), exist_ok=True)
    with open(os.path.join(folder, "nginx.conf"), "w") as f:
        f.write(conf)


def main():
    if len(sys.argv) != 10:
        sys.exit(__doc__)
    folder, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    server_port, origin_port, nginx_port, memcached_port, io_threads, worker_threads, embedded_port = map(int, sys.argv[3:])
    os.makedirs(folder, exist_ok=True)
    write_database(os.path.join(folder, "quon.db"), root, server_port, origin_port)
    write_config(folder, server_port, origin_port, memcached_port, io_threads, worker_threads)
    write_config(folder, embedded_port, origin_port, None, io_threads, worker_threads, "quon-embedded.json")
    write_nginx(folder, nginx_port, origin_port)


if __name__ == "__main__":
    main()
