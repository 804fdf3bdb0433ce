#!/usr/bin/env python3
"""lorvane-server over real UDP on loopback, with a real SQLite file.

Devices are sockets bound to addresses of 127.0.0.0/8, each its own address and port. Sharing
granted and revoked by the subcommands while the server runs, asks that are refused, the answer
bound, drops counted by reason, SIGTERM storing everything, the store read back by `accounts`
and `export` (GPX checked against the schema and read by gpsbabel), a restart answering from the
stored latest positions, and kill -9 under load leaving a store that opens clean with every
report committed before it.

    serve_test.py LORVANE_SERVER TESTS_DATA
"""
import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

from udp_devices import (Device, Server, answer_of, check, finish, not_located, own, query,
                         wait_for)

server, data = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="lorvane-serve.")
store = "sqlite:" + os.path.join(work, "server.db")
log_path = os.path.join(work, "server.log")


def serve(*flags, config=None):
    return Server(server, store, log_path, *flags, config=config)


def cli(*args):
    return subprocess.run([server, *args, "--store", store], capture_output=True, text=True,
                          timeout=30)


def stored_rows(account):
    out = cli("export", "--account", account, "--format", "geojson")
    if out.returncode != 0:
        return -1
    return len(json.loads(out.stdout)["features"][0]["properties"]["times"])


# --- sharing, asked over UDP, changed while the server runs ---
s = serve()
target, viewer, stranger = Device("127.0.0.2"), Device("127.0.0.3"), Device("127.0.0.4")
t_reports = [own("T", 52370000 + i, 4890000 - i) for i in range(3)]
for r in t_reports:
    target.send(s, r)
viewer.send(s, own("V", 1, 1))
check("an ask for a target that shares with nobody gets 'not located yet'",
      viewer.ask(s, "T") == not_located("T"))
share = cli("share", "T", "V")
check("share says so", share.returncode == 0 and "T shares with V" in share.stdout, share)
check("the running server answers the viewer once the rule is there",
      wait_for(lambda: viewer.ask(s, "T") == answer_of(t_reports[-1], "T")))
check("an ask from an address and port with no own report gets 'not located yet'",
      stranger.ask(s, "T") == not_located("T"))
stranger.send(s, own("V", 2, 2))
check("...and speaks for V once it reported as V from there",
      stranger.ask(s, "T") == answer_of(t_reports[-1], "T"))
target.send(s, own("T\nX\t1\\", 3, 3))  # an id that would forge a line of `accounts`
check("an unknown target is answered as a refused one", viewer.ask(s, "nobody") == not_located("nobody"))
second = subprocess.run([server, "serve", "--udp", "127.0.0.1:0", "--store", store],
                        capture_output=True, text=True, timeout=30)
check("a second server on the same SQLite store is refused", second.returncode == 3 and
      "another lorvane-server serves this store" in second.stderr, second)
cli("unshare", "T", "V")
check("the viewer gets 'not located yet' once the rule is gone",
      wait_for(lambda: viewer.ask(s, "T") == not_located("T")))
cli("share", "T", "V")
for bad in [b"o" + bytes(20), own("T", 0, 0), own("T", 5, 5, 2), b"n" + bytes(151), own("T", 1, 1) + b"x"]:
    target.send(s, bad)
code, out = s.stop()
check("the stopped server says it stored everything", code == 0 and
      "stopped: 6 reports stored, 0 not stored" in out, out)
log = open(os.path.join(work, "server.log")).read()
# The viewer's asks while waiting for the rules are refusals too: those are counted, not exact.
for reason, n in [("too_short", "1"), ("invalid_position", "2"), ("other_kind", "1"),
                  ("too_long", "1"), ("refused_not_shared", r"\d+"), ("refused_unidentified", "1")]:
    check(f"drops and refusals are counted by reason: {reason}",
          re.search(rf"{reason} \+\d+ \(total {n}\)", log) is not None, log)

# --- what the store holds, read back ---
accounts = cli("accounts")
check("accounts lists each with the time of its last report, control characters shown escaped",
      accounts.returncode == 0 and
      re.fullmatch(r"T\t\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\n"
                   r"T\\x0aX\\x091\\x5c\t\d{4}-\S+Z\nV\t\d{4}-\S+Z\n", accounts.stdout),
      accounts)
gpx = cli("export", "--account", "T", "--format", "gpx")
gpx_path = os.path.join(work, "t.gpx")
open(gpx_path, "w").write(gpx.stdout)
lint = subprocess.run(["xmllint", "--noout", "--schema", os.path.join(data, "gpx-1.1-subset.xsd"),
                       gpx_path], capture_output=True, text=True)
check("the GPX export is valid GPX 1.1", gpx.returncode == 0 and lint.returncode == 0, lint.stderr)
babel = subprocess.run(["gpsbabel", "-t", "-i", "gpx", "-f", gpx_path, "-o", "unicsv", "-F", "-"],
                       capture_output=True, text=True)
rows = babel.stdout.strip().splitlines()[1:]
check("gpsbabel reads every report of T from it", babel.returncode == 0 and len(rows) == 3 and
      "52.370002" in rows[2] and "4.889998" in rows[2], babel.stdout + babel.stderr)
before = cli("export", "--account", "T", "--format", "geojson", "--to", "2000-01-01")
check("export --to limits the stretch", json.loads(before.stdout)["features"][0]["geometry"] is None,
      before.stdout)
for bad in [["export", "--account", "T", "--format", "gpx", "--from", "yesterday"],
            ["export", "--account", "T", "--format", "kml"],
            ["share", "T"],
            ["share", "T", "sixteen-chars-12"]]:
    check("a usage error exits 2 and says why: " + " ".join(bad),
          cli(*bad).returncode == 2 and cli(*bad).stderr != "")
bad_config = os.path.join(work, "bad.conf")
open(bad_config, "w").write("[serve]\nudp = 127.0.0.1:0\nkeep-dayz = 3\n")
out = subprocess.run([server, "--config", bad_config, "serve", "--store", store],
                     capture_output=True, text=True)
check("a config file with a name that is no setting is refused", out.returncode == 2, out)
out = subprocess.run([server, "serve", "--help"], capture_output=True, text=True)
check("serve --help lists every setting with its default", out.returncode == 0 and
      all(f"--{name}" in out.stdout for name in ["udp", "store", "policy", "keep-days",
                                                   "asker-window", "answers-per-second",
                                                   "answer-burst", "commit-ms", "backlog",
                                                   "log-every", "retention-every"]) and
      "=shared" in out.stdout and "=60" in out.stdout, out.stdout)

# --- a restart answers from the stored latest positions ---
s = serve()
check("the restarted server loaded the three accounts", "store: 3 accounts, 1 sharing rules" in s.stdout[0],
      s.stdout)
viewer.send(s, own("V", 3, 3))
check("the restarted server answers from the stored latest position",
      viewer.ask(s, "T") == answer_of(t_reports[-1], "T"))
s.stop()

# --- the answer bound, on a server of its own, its settings from the example config file ---
config = os.path.join(work, "server.conf")
example = open(os.path.join(data, "..", "..", "server", "lorvane-server.conf")).read()
open(config, "w").write(example.replace("policy = shared", "policy = open")
                        .replace("answers-per-second = 50", "answers-per-second = 1")
                        .replace("answer-burst = 100", "answer-burst = 5"))
s = serve(config=config)
flooder = Device("127.0.0.5")
flooder.socket.settimeout(0.5)
for _ in range(50):
    flooder.send(s, query("T"))
answers = 0
try:
    while flooder.socket.recv(1000):
        answers += 1
except socket.timeout:
    pass
check("a flood of asks from one address draws only the bound's answers", 5 <= answers < 50, answers)
other = Device("127.0.0.6")
check("another address is answered meanwhile", other.ask(s, "T") == answer_of(t_reports[-1], "T"))
s.stop()

# --- datagrams the system drops on a full queue are counted too ---
s = serve()
probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
probe.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
queue_bytes = probe.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)  # what the server gets too
s.process.send_signal(signal.SIGSTOP)
flood = Device("127.0.0.8")
for i in range(queue_bytes // 100):  # each queued datagram costs far more than 100 bytes
    flood.send(s, own("F", 1000 + i, 1000))
s.process.send_signal(signal.SIGCONT)


def dropped_and_told():
    # The count travels with the next datagram the queue has room for: keep offering one.
    flood.send(s, own("F", 1, 1))
    return "socket_queue_full +" in s.log()


check("datagrams dropped on the socket's full queue are counted", wait_for(dropped_and_told),
      s.log()[-500:])
s.stop()

# --- kill -9 under load ---
s = serve()
loader = Device("127.0.0.7")
for i in range(200):
    loader.send(s, own("K", 10000 + i, 20000 + i))
check("200 reports reach the store", wait_for(lambda: stored_rows("K") == 200))
stop_load = threading.Event()


def load():
    i = 0
    while not stop_load.is_set():
        loader.send(s, own("K", 30000 + i % 1000, 20000))
        i += 1
        if i % 50 == 0:
            time.sleep(0.001)


sender = threading.Thread(target=load)
sender.start()
time.sleep(0.5)
s.kill()
stop_load.set()
sender.join()
db = sqlite3.connect(os.path.join(work, "server.db"))
check("after kill -9 the store opens clean", db.execute("PRAGMA integrity_check").fetchone()[0] == "ok")
first = db.execute("SELECT count(*) FROM history WHERE account = 'K' AND latitude < 10200").fetchone()[0]
db.close()
check("...holding every report committed before the kill", first == 200, first)
s = serve()
check("...and the server starts on it", "store: 5 accounts" in s.stdout[0], s.stdout)
check("...and stops cleanly", s.stop()[0] == 0)

# --- retention in the background while reports come in ---
db = sqlite3.connect(os.path.join(work, "server.db"))
old_ms = int((time.time() - 3 * 86400) * 1000)
db.executemany("INSERT INTO history VALUES (?, 'OLD', 1, 1, 0, 0, 0, 65, 4, '127.0.0.9', 9)",
               [(old_ms + i,) for i in range(25000)])
db.commit()
db.close()


def rows_of(account):
    c = sqlite3.connect(os.path.join(work, "server.db"), timeout=10)
    n = c.execute("SELECT count(*) FROM history WHERE account = ?", (account,)).fetchone()[0]
    c.close()
    return n


kept = rows_of("K")
s = serve("--keep-days", "1", "--retention-every", "1")
loader.send(s, own("K", 1, 1))
check("history older than --keep-days goes in the background, in steps",
      wait_for(lambda: rows_of("OLD") == 0, 60), rows_of("OLD"))
check("...and newer history stays, with what came meanwhile", wait_for(lambda: rows_of("K") == kept + 1))
check("...and the retention was logged", "retention: removed history" in s.log(), s.log())
check("...and the server stops cleanly", s.stop()[0] == 0)

finish("serve", work)
