#!/usr/bin/env python3
"""lorvane-server on PostgreSQL: two server processes on one store answer each other's reports,
and the database pulled out from under a loaded server and started again loses no report.

Runs its own cluster (postgres_cluster.sh) in CLUSTER_DIR, since it stops and starts it.

    postgres_serve_test.py LORVANE_SERVER CLUSTER_SCRIPT CLUSTER_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

from udp_devices import Device, Server, answer_of, check, finish, own, wait_for

server, cluster, cluster_dir = sys.argv[1], sys.argv[2], sys.argv[3]
work = tempfile.mkdtemp(prefix="lorvane-pg.")
def pg(action):
    out = subprocess.run(["bash", cluster, action, cluster_dir], capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"FAILED: cluster {action}: {out.stdout}{out.stderr}")
    return out.stdout.strip()


def history_count(account):
    out = subprocess.run(["psql", uri, "-tAc", "SELECT count(*) FROM history WHERE account = '"
                          + account + "'"], capture_output=True, text=True)
    return int(out.stdout.strip()) if out.returncode == 0 else -1


uri = pg("start")
try:
    one = Server(server, uri, os.path.join(work, "one.log"))
    two = Server(server, uri, os.path.join(work, "two.log"))
    cli = subprocess.run([server, "share", "--store", uri, "T", "V"], capture_output=True, text=True)
    check("share on the shared store", cli.returncode == 0, cli.stderr)
    cli = subprocess.run([server, "share", "--store", uri, "V", "T"], capture_output=True, text=True)
    target, viewer = Device("127.0.0.2"), Device("127.0.0.3")
    t_report = own("T", 52370000, 4890000)
    target.send(one, t_report)
    viewer.send(two, own("V", 1, 2))
    check("a report taken by one process answers an ask taken by the other",
          wait_for(lambda: viewer.ask(two, "T") == answer_of(t_report, "T")))
    v_report = own("V", 3, 4)
    viewer.send(two, v_report)
    target.send(one, own("T", 52370001, 4890001))
    check("...and the other way round",
          wait_for(lambda: target.ask(one, "V") == answer_of(v_report, "V")))

    # The database killed and started again while reports come in.
    loader = Device("127.0.0.4")
    sent = 0
    started = time.monotonic()
    killed = restarted = False
    while sent < 3000:
        loader.send(one, own("K", 10000 + sent, 20000))
        sent += 1
        if sent % 100 == 0:
            time.sleep(0.05)
        if sent == 1000 and not killed:
            pg("kill")
            killed = True
        if sent == 2000 and not restarted:
            time.sleep(1.5)  # the writer tries, fails and waits at least once
            pg("restart")
            restarted = True
    check("every report taken while the database was away is stored once it is back",
          wait_for(lambda: history_count("K") == 3000, 60), history_count("K"))
    log = one.log()
    check("the outage was logged, not per report", "reports wait" in log and log.count("\n") < 40, log)
    for s, name in [(one, "one"), (two, "two")]:
        code, out = s.stop()
        check(f"server {name} stops cleanly with nothing left unstored",
              code == 0 and " 0 not stored" in out, (code, out))
finally:
    pg("stop")

finish("postgres", work)
