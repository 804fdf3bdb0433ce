#!/usr/bin/env python3
"""lorvane-server when its disk fills: answers go on from memory, every report taken is either
stored or counted as not stored, and the intake's reports reach the store again once there is
room. The store lives on a small tmpfs that the test mounts (so it runs as root) and fills.

    full_disk_test.py LORVANE_SERVER
"""
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

from udp_devices import Device, Server, answer_of, check, finish, own, query, wait_for

server = sys.argv[1]
work = tempfile.mkdtemp(prefix="lorvane-full.")
disk = os.path.join(work, "disk")
os.mkdir(disk)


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
    proc = Server(server, store, os.path.join(work, "server.log"), "--backlog", "3000")
    address = proc.address
    device = Device("127.0.0.2").socket
    viewer = Device("127.0.0.3").socket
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
        lambda: "full" in proc.log() and "store_backlog_full" in proc.log()), proc.log())

    os.remove(filler)
    device.sendto(own("T", 9, 9), address)
    sent += 1
    code, out = proc.stop()
    found = re.search(r"stopped: (\d+) reports stored, (\d+) not stored", out)
    check("with room again, the server stores what waited and stops cleanly",
          code == 0 and found is not None, (code, out))
    if found:
        stored, not_stored = int(found.group(1)), int(found.group(2))
        rows = history_rows()
        check("every report taken is stored or counted as not stored",
              stored + not_stored == sent + 1 and rows == stored, (stored, not_stored, sent, rows))
        check("past the backlog's bound reports were counted, not kept", not_stored > 0, not_stored)
finally:
    if proc is not None:
        proc.kill()
    subprocess.run(["umount", disk])

finish("full disk", work)
