#!/usr/bin/env python3
"""lorvane-server when its disk fills: answers go on from memory, every report taken is either
stored or counted as not stored, and the intake's reports reach the store again once there is
room. The store lives on a small tmpfs that the test mounts (so it runs as root) and fills.

    full_disk_test.py LORVANE_SERVER
"""
import os
import re
import shutil
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

server = sys.argv[1]
work = tempfile.mkdtemp(prefix="lorvane-full.")
disk = os.path.join(work, "disk")
os.mkdir(disk)
failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok else " " + str(detail)))
    if not ok:
        failures += 1


def own(account, lat, lon):
    m = b"o" + bytes(7) + account.encode().ljust(16, b"\0")
    return (m + struct.pack("<iiHHBB", lat, lon, 0, 0, ord("A"), 4)).ljust(152, b"\0")


def query(account):
    return b"m" + bytes(7) + account.encode().ljust(16, b"\0")


def answer_of(report, account):
    return b"n" + bytes(7) + account.encode().ljust(16, b"\0") + report[24:48] + bytes(104)


def wait_for(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def history_rows():
    db = sqlite3.connect(os.path.join(disk, "server.db"), timeout=10)
    try:
        return db.execute("SELECT count(*) FROM history").fetchone()[0]
    except sqlite3.Error:
        return -1
    finally:
        db.close()


subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk], check=True)
proc = None
try:
    store = "sqlite:" + os.path.join(disk, "server.db")
    subprocess.run([server, "share", "--store", store, "T", "V"], check=True, capture_output=True)
    log_path = os.path.join(work, "server.log")
    proc = subprocess.Popen([server, "serve", "--udp", "127.0.0.1:0", "--store", store,
                             "--backlog", "3000", "--log-every", "1"],
                            stdout=subprocess.PIPE, stderr=open(log_path, "w"), text=True)
    address = None
    for line in proc.stdout:
        found = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
        if found:
            address = ("127.0.0.1", int(found.group(1)))
            break
    device = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    device.bind(("127.0.0.2", 0))
    viewer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    viewer.bind(("127.0.0.3", 0))
    viewer.settimeout(2)
    device.sendto(own("T", 1, 1), address)
    check("a report is stored while there is room", wait_for(lambda: history_rows() == 1))

    # Fill the disk to the last byte.
    filler = os.path.join(disk, "filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(bytes(4096))
        except OSError:
            pass

    sent = 0
    latest = None
    for i in range(5000):
        latest = own("T", 1000 + i, 2000 + i)
        device.sendto(latest, address)
        sent += 1
        if i % 200 == 0:
            time.sleep(0.02)
    viewer.sendto(own("V", 5, 5), address)
    sent += 1
    viewer.sendto(query("T"), address)
    try:
        got = viewer.recv(1000)
    except socket.timeout:
        got = None
    check("with the disk full, asks are answered from memory with the newest report",
          got == answer_of(latest, "T"), got)
    check("the failing store is logged", wait_for(
        lambda: "full" in open(log_path).read() and "store_backlog_full" in open(log_path).read()),
        open(log_path).read())

    os.remove(filler)
    device.sendto(own("T", 9, 9), address)
    sent += 1
    proc.terminate()
    out, _ = proc.communicate(timeout=60)
    found = re.search(r"stopped: (\d+) reports stored, (\d+) not stored", out)
    check("with room again, the server stores what waited and stops cleanly",
          proc.returncode == 0 and found is not None, (proc.returncode, out))
    if found:
        stored, not_stored = int(found.group(1)), int(found.group(2))
        rows = history_rows()
        check("every report taken is stored or counted as not stored",
              stored + not_stored == sent + 1 and rows == stored, (stored, not_stored, sent, rows))
        check("past the backlog's bound reports were counted, not kept", not_stored > 0, not_stored)
finally:
    if proc is not None and proc.poll() is None:
        proc.kill()
        proc.wait()
    subprocess.run(["umount", disk])

if failures == 0:
    shutil.rmtree(work)
    print("full disk: passed")
else:
    print(f"full disk: {failures} FAILED (work in {work})")
    sys.exit(1)
