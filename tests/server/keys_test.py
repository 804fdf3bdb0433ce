#!/usr/bin/env python3
"""Keyed accounts through lorvane-server over real UDP: `account add`, `rekey`, `remove` and
`accounts`; tagged reports and asks accepted; forgeries and replays from another address
dropped, counted by reason, and never in history; a replay refused after a restart too (the
counter is kept in the store); a rekey taken by the running server.

    keys_test.py LORVANE_SERVER sqlite|postgresql
(postgresql: LORVANE_TEST_POSTGRES names the test run's cluster; a database of its own is made.)
"""
import hashlib
import hmac
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

from udp_devices import Device, Server, answer_of, check, finish, not_located, own, query, wait_for

server, kind = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="lorvane-keys.")
log_path = os.path.join(work, "server.log")
if kind == "sqlite":
    store = "sqlite:" + os.path.join(work, "server.db")
else:
    admin = os.environ["LORVANE_TEST_POSTGRES"]
    name = "lorvane_keys_%d" % os.getpid()
    for sql in ("DROP DATABASE IF EXISTS " + name, "CREATE DATABASE " + name):
        subprocess.run(["psql", "-q", admin, "-c", sql], check=True, capture_output=True)
    store = admin.replace("/postgres?", "/" + name + "?")


def cli(*args):
    return subprocess.run([server, *args, "--store", store], capture_output=True, text=True,
                          timeout=30)


def tagged(message, key, counter, asker=""):
    """The message tagged as the module tags it: fields at 48, HMAC-SHA-256 of 0..135 at 136."""
    m = bytearray(message.ljust(152, b"\0"))
    m[48:56] = b"LVTG" + bytes([1, 1, 0, 0])
    m[56:64] = struct.pack("<Q", counter)
    m[64:80] = asker.encode("latin-1").ljust(16, b"\0")
    m[136:152] = hmac.new(key, bytes(m[:136]), hashlib.sha256).digest()[:16]
    return bytes(m)


def history(account):
    out = cli("export", "--account", account, "--format", "geojson")
    if out.returncode != 0:
        return None
    return json.loads(out.stdout)["features"][0]["properties"]["times"]


def count(log, reason):
    totals = re.findall(r"lorvane-server: %s \+\d+ \(total (\d+)\)" % reason, log)
    return int(totals[-1]) if totals else 0


# --- the keys, made by the operator ---
added = cli("account", "add", "desk")
check("account add prints a key of 64 hex digits once",
      added.returncode == 0 and re.fullmatch(r"[0-9a-f]{64}\n", added.stdout), added)
desk_key = bytes.fromhex(added.stdout.strip())
again = cli("account", "add", "desk")
check("a second add of the same account is refused, the key left alone",
      again.returncode == 2 and again.stdout == "", again)
check("rekey and remove of an account without a key are refused",
      cli("account", "rekey", "nobody").returncode == 2 and
      cli("account", "remove", "nobody").returncode == 2)
van_key = bytes.fromhex(cli("account", "add", "van").stdout.strip())
cli("share", "van", "desk")
cli("share", "van", "plain")
listed = cli("accounts")
check("accounts shows which accounts have a key, before any report",
      listed.stdout == "desk\t-\tkey\nvan\t-\tkey\n", listed)
if kind == "sqlite":
    check("the store is its owner's alone", os.stat(store[7:]).st_mode & 0o777 == 0o600,
          oct(os.stat(store[7:]).st_mode))

# --- reports and asks ---
s = Server(server, store, log_path)
desk, desk_elsewhere, van, forger = (Device("127.0.0.2"), Device("127.0.0.5"),
                                     Device("127.0.0.6"), Device("127.0.0.3"))
t = int(time.time() * 1000)
desk_report = tagged(own("desk", 52370000, 4890000), desk_key, t)
van_report = tagged(own("van", 51000000, 4000000), van_key, t)
desk.send(s, desk_report)
van.send(s, van_report)
check("the keyed accounts' tagged reports are stored",
      wait_for(lambda: history("desk") and len(history("desk")) == 1 and history("van")))


def tagged_ask(device, target, counter):
    device.socket.settimeout(2.0)
    device.send(s, tagged(query(target), desk_key, counter, "desk"))
    return device.socket.recv(1000)


check("a tagged ask from another address is desk's, and van shares with desk",
      tagged_ask(desk_elsewhere, "van", t + 1) == answer_of(van_report, "van"))

forger.send(s, own("desk", 1, 1))
forger.send(s, tagged(own("desk", 2, 2), van_key, t + 10))
forger.send(s, desk_report)
check("the forger's untagged ask as the granted viewer gets 'not located yet'",
      forger.ask(s, "van") == not_located("van"))
forger.send(s, own("plain", 3, 3))
check("an unkeyed viewer's ask for the keyed target gets 'not located yet'",
      forger.ask(s, "van") == not_located("van"))
check("an ask replayed from desk's record gets 'not located yet'",
      tagged_ask(forger, "van", t + 1) == not_located("van"))
code, _ = s.stop()
log = s.log()
check("stopped cleanly", code == 0, code)
for reason, expected in (("tag_missing", 1), ("tag_wrong", 1), ("counter_replayed", 2),
                         ("refused_unidentified", 1), ("refused_unauthenticated", 1)):
    check(f"{reason} counted {expected}", count(log, reason) == expected, log)
check("no forgery reached desk's history", len(history("desk")) == 1, history("desk"))

# --- after a restart the counter still holds; a rekey is taken while serving ---
s = Server(server, store, log_path)
desk.send(s, desk_report)
desk.send(s, tagged(own("desk", 52370001, 4890000), desk_key, t + 2))
check("after a restart the recorded report is refused and the next one taken",
      wait_for(lambda: len(history("desk") or []) == 2))
rekeyed = cli("account", "rekey", "desk")
new_key = bytes.fromhex(rekeyed.stdout.strip())
check("rekey prints a new key", rekeyed.returncode == 0 and new_key != desk_key, rekeyed)
counter = [t + 3]


def new_key_taken():
    counter[0] += 1
    desk.send(s, tagged(own("desk", 52370002, 4890000), new_key, counter[0]))
    return len(history("desk") or []) >= 3


check("the running server takes the new key", wait_for(new_key_taken))
desk.send(s, tagged(own("desk", 52370009, 4890000), desk_key, counter[0] + 100))
check("stopped cleanly again", s.stop()[0] == 0)
exported = cli("export", "--account", "desk", "--format", "geojson").stdout
check("the old key no longer counts", "52.370002" in exported and "52.370009" not in exported,
      exported)
listed = cli("accounts")
check("accounts shows the reports' times and the keys",
      re.fullmatch(r"desk\t\d{4}-\S+Z\tkey\nplain\t\d{4}-\S+Z\nvan\t\d{4}-\S+Z\tkey\n",
                   listed.stdout), listed)
removed = cli("account", "remove", "desk")
check("remove takes the key away", removed.returncode == 0 and
      re.search(r"^desk\t[^\t\n]*\n", cli("accounts").stdout, re.M), removed)
finish("keys " + kind, work)
