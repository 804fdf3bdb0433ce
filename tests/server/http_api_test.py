#!/usr/bin/env python3
"""lorvane-server's web view over real HTTP, against a real server and store: operators added on
the command line, logins (a wrong password, the wait after it, a cookie the browser cannot read),
each endpoint and each bad input of each, an operator who may not see an account (404, never in
a list or the live stream), the sharing rules reaching the intake, and /metrics as Prometheus'
promtool reads it.

    http_api_test.py LORVANE_SERVER sqlite|POSTGRES_URI
"""
import http.client
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from udp_devices import Device, Server, answer_of, check, finish, own, wait_for

program, store_kind = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="lorvane-http.")
PASSWORD = "correct horse battery"


def fresh_postgres(uri):
    """A database of this test's own on the run's cluster, made anew."""
    for sql in ("DROP DATABASE IF EXISTS lorvane_http_api", "CREATE DATABASE lorvane_http_api"):
        out = subprocess.run(["psql", uri, "-qc", sql], capture_output=True, text=True)
        if out.returncode != 0:
            raise SystemExit("FAILED: " + sql + ": " + out.stderr)
    return uri.replace("/postgres?", "/lorvane_http_api?")


store = "sqlite:" + os.path.join(work, "server.db") if store_kind == "sqlite" \
    else fresh_postgres(store_kind)


def operator_add(*args, password=PASSWORD):
    return subprocess.run([program, "operator", "add", "--store", store, *args],
                          input=password + "\n", capture_output=True, text=True)


# --- operator add ---
check("operator add --all", operator_add("ops", "--all").returncode == 0)
check("operator add --sees", operator_add("limited", "--sees", "A1").returncode == 0)
for what, args, password, code in [
        ("the same name again", ["ops", "--all"], PASSWORD, 3),
        ("neither --all nor --sees", ["nobody"], PASSWORD, 2),
        ("--all and --sees", ["both", "--all", "--sees", "A1"], PASSWORD, 2),
        ("a password too short", ["short", "--all"], "1234567", 2),
        ("an id too long", ["long", "--sees", "X" * 16], PASSWORD, 2),
        ("a name with a space", ["two words", "--all"], PASSWORD, 2)]:
    out = operator_add(*args, password=password)
    check(f"operator add refuses {what} (exit {code})", out.returncode == code,
          (out.returncode, out.stderr))

server = Server(program, store, os.path.join(work, "server.log"), "--http", "127.0.0.1:0",
                "--track-points", "1000")
http_port = int(next(m.group(1) for line in server.stdout
                     for m in [re.match(r"http on 127\.0\.0\.1:(\d+)", line)] if m))


def request(method, path, body=None, cookie=None, raw=None):
    """(status, headers, body text) of one request on a connection of its own."""
    c = http.client.HTTPConnection("127.0.0.1", http_port, timeout=10)
    headers = {"Cookie": cookie} if cookie else {}
    data = raw if raw is not None else (json.dumps(body) if body is not None else None)
    if data is not None:
        headers["Content-Type"] = "application/json"
    c.request(method, path, body=data, headers=headers)
    r = c.getresponse()
    text = r.read().decode("utf-8", "replace")
    c.close()
    return r.status, r.headers, text


def login(name, password=PASSWORD):
    status, headers, text = request("POST", "/api/login", {"name": name, "password": password})
    cookie = headers.get("Set-Cookie", "")
    return status, headers, cookie.split(";")[0]


def q(**params):
    return urllib.parse.urlencode(params)


# --- devices report ---
devices = {name: Device(address) for name, address in
           [("A1", "127.0.0.2"), ("B2", "127.0.0.3"), ("V1", "127.0.0.4")]}
start_ms = int(time.time() * 1000) - 1000
for step in range(3):
    time.sleep(0.01)  # reports of one millisecond are one position to the store
    devices["A1"].send(server, own("A1", 52370000 + step * 1000, 4890000))
    devices["B2"].send(server, own("B2", 48850000, 2350000 + step * 1000))
devices["V1"].send(server, own("V1", 1000000, 1000000))

# --- nobody logged in ---
for method, path in [("GET", "/api/me"), ("GET", "/api/positions"), ("GET", "/api/events"),
                     ("GET", "/api/track?" + q(account="A1", **{"from": 0, "to": 1})),
                     ("GET", "/api/sharing"), ("POST", "/api/sharing"),
                     ("DELETE", "/api/sharing?" + q(target="A1", viewer="V1")),
                     ("GET", "/api/overlay")]:
    status = request(method, path, body={} if method == "POST" else None)[0]
    check(f"{method} {path.split('?')[0]} without a login: 401", status == 401, status)
status, _, text = request("GET", "/metrics")
check("/metrics needs no login by default", status == 200, status)

# --- logins ---
status, headers, _ = login("ops", "wrong password")
check("a wrong password: 401", status == 401, status)
status, headers, _ = login("ops")
check("the right password right after a wrong one waits: 429 with Retry-After",
      status == 429 and int(headers.get("Retry-After", "0")) >= 1, (status, headers))
check("an unknown name: 401 as a wrong password", login("stranger")[0] == 401)
status, headers, limited = login("limited")
check("another operator is not held up by ops' failure", status == 200, status)
wait_for(lambda: login("ops")[0] == 200, seconds=5)
status, headers, ops = login("ops")
check("after the wait the right password logs in", status == 200, status)
set_cookie = headers.get("Set-Cookie", "")
check("the session cookie is HttpOnly and SameSite=Strict",
      "HttpOnly" in set_cookie and "SameSite=Strict" in set_cookie, set_cookie)
for what, raw in [("not JSON", "name=ops"), ("no password", json.dumps({"name": "ops"})),
                  ("a number for a name", json.dumps({"name": 5, "password": "x"}))]:
    status = request("POST", "/api/login", raw=raw)[0]
    check(f"a login with {what}: 400", status == 400, status)
me = json.loads(request("GET", "/api/me", cookie=ops)[2])
check("/api/me names the operator", me.get("name") == "ops" and me.get("seesAll") is True, me)

# --- latest positions, paged ---
def positions(cookie, **params):
    status, _, text = request("GET", "/api/positions?" + q(**params), cookie=cookie)
    return status, json.loads(text)


check("every device's latest position arrives",
      wait_for(lambda: len(positions(ops)[1]["positions"]) == 3), positions(ops))
_, page = positions(ops)
a1 = next(p for p in page["positions"] if p["id"] == "A1")
check("the latest of A1 is its last report", abs(a1["lat"] - 52.372) < 1e-9 and
      abs(a1["lon"] - 4.89) < 1e-9 and a1["quality"] == 4, a1)
_, first = positions(ops, limit=2)
_, second = positions(ops, limit=2, after=first["next"])
check("pages: two by id, then the rest and no next",
      [p["id"] for p in first["positions"]] == ["A1", "B2"] and first["next"] == "B2" and
      [p["id"] for p in second["positions"]] == ["V1"] and second["next"] is None,
      (first, second))

# --- tracks ---
def track_times(span):
    """The times of a track as the view answers it now; none while its account has no history
    yet (the writer commits a moment after the intake took the reports, and until then the
    account is unknown: 404)."""
    status, _, text = request("GET", "/api/track?" + span, cookie=ops)
    return json.loads(text)["features"][0]["properties"]["times"] if status == 200 else []


span = q(account="A1", **{"from": start_ms, "to": int(time.time() * 1000) + 60000})
wait_for(lambda: len(track_times(span)) == 3)
status, headers, text = request("GET", "/api/track?" + span, cookie=ops)
track = json.loads(text)
coordinates = track["features"][0]["geometry"]["coordinates"]
check("the track as GeoJSON: a line of the three reports, oldest first",
      status == 200 and [c[1] for c in coordinates] == [52.37, 52.371, 52.372], text)
status, headers, text = request("GET", "/api/track?" + span + "&format=gpx", cookie=ops)
points = ET.fromstring(text).findall(".//{http://www.topografix.com/GPX/1/1}trkpt")
check("the track as GPX: three points with times",
      status == 200 and len(points) == 3 and
      all(p.find("{http://www.topografix.com/GPX/1/1}time") is not None for p in points),
      text[:300])
day = time.strftime("%Y-%m-%d", time.gmtime())
status, _, text = request("GET", "/api/track?" + q(account="A1", **{"from": day, "to": day + "T23:59:59"}),
                          cookie=ops)
check("UTC times as `export` takes them", status == 200 and "LineString" in text, (status, text))

# --- bad inputs: a clear 4xx each, never a 500 ---
now = int(time.time() * 1000)
bad = [
    ("GET", "/api/positions?limit=0", None, 400),
    ("GET", "/api/positions?limit=10001", None, 400),
    ("GET", "/api/positions?limit=ten", None, 400),
    ("GET", "/api/positions?limit=-5", None, 400),
    ("GET", "/api/positions?after=", None, 400),
    ("GET", "/api/positions?" + q(after="X" * 16), None, 400),
    ("GET", "/api/track?" + q(**{"from": 0, "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="A1", to=now), None, 400),
    ("GET", "/api/track?" + q(account="A1", **{"from": now, "to": now - 1}), None, 400),
    ("GET", "/api/track?" + q(account="A1", **{"from": now - 32 * 86400000, "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="A1", **{"from": "2026-02-30", "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="A1", **{"from": "yesterday", "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="A1", format="kml", **{"from": 0, "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="X" * 16, **{"from": 0, "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="A\u0100", **{"from": 0, "to": now}), None, 400),
    ("GET", "/api/track?" + q(account="x' OR '1'='1", **{"from": now - 86400000, "to": now}), None, 404),
    ("GET", "/api/track?" + q(account="Z9", **{"from": now - 86400000, "to": now}), None, 404),
    ("GET", "/api/sharing?target=", None, 400),
    ("POST", "/api/sharing", "not json", 400),
    ("POST", "/api/sharing", json.dumps({"target": "A1"}), 400),
    ("POST", "/api/sharing", json.dumps({"target": "A1", "viewer": "X" * 16}), 400),
    ("POST", "/api/sharing", json.dumps({"target": "A1", "viewer": 7}), 400),
    ("POST", "/api/sharing", json.dumps({"target": "A1", "viewer": "V" * 20000}), 413),
    ("DELETE", "/api/sharing?" + q(target="A1"), None, 400),
    ("GET", "/api/nothing", None, 404),
    ("GET", "/api/overlay", None, 404),
]
for method, path, raw, expected in bad:
    status, _, text = request(method, path, raw=raw, cookie=ops)
    check(f"{method} {urllib.parse.unquote(path)[:70]}: {expected}", status == expected and
          (status == 413 or "error" in json.loads(text)), (status, text[:200]))

# --- the sharing rules: list, grant, revoke, and the intake follows them ---
status, _, text = request("POST", "/api/sharing", {"target": "A1", "viewer": "V1"}, cookie=ops)
check("a grant", status == 200 and json.loads(text)["changed"] is True, (status, text))
rules = json.loads(request("GET", "/api/sharing", cookie=ops)[2])["rules"]
check("the list has it", rules == [{"target": "A1", "viewer": "V1"}], rules)
devices["V1"].send(server, own("V1", 1000000, 1000000))
last_a1 = own("A1", 52372000, 4890000)
check("the intake answers V1 with A1's position once the rule is granted",
      wait_for(lambda: devices["V1"].ask(server, "A1", 0.5) == answer_of(last_a1, "A1")))
status, _, text = request("DELETE", "/api/sharing?" + q(target="A1", viewer="V1"), cookie=ops)
check("a revoke", status == 200 and json.loads(text)["changed"] is True, (status, text))
check("the list is empty again", json.loads(request("GET", "/api/sharing", cookie=ops)[2])["rules"] == [])

# --- an operator who may not see B2 ---
_, page = positions(limited)
check("the limited operator's list holds only what it sees",
      [p["id"] for p in page["positions"]] == ["A1"], page)
for method, path, raw in [
        ("GET", "/api/track?" + q(account="B2", **{"from": now - 86400000, "to": now}), None),
        ("GET", "/api/sharing?target=B2", None),
        ("POST", "/api/sharing", json.dumps({"target": "B2", "viewer": "A1"})),
        ("DELETE", "/api/sharing?" + q(target="B2", viewer="A1"), None)]:
    status, _, text = request(method, path, raw=raw, cookie=limited)
    check(f"limited: {method} {urllib.parse.unquote(path)[:50]} of B2 is 404, as an unknown id",
          status == 404, (status, text))
request("POST", "/api/sharing", {"target": "B2", "viewer": "A1"}, cookie=ops)
rules = json.loads(request("GET", "/api/sharing", cookie=limited)[2])["rules"]
check("limited: B2's rules are not listed", rules == [], rules)
check("limited: A1's track is there",
      request("GET", "/api/track?" + span, cookie=limited)[0] == 200)

# The live stream: B2 reports, then A1; the limited operator's stream has A1 and never B2.
stream = http.client.HTTPConnection("127.0.0.1", http_port, timeout=10)
stream.request("GET", "/api/events", headers={"Cookie": limited})
events = stream.getresponse()
check("the live stream is text/event-stream",
      events.status == 200 and events.getheader("Content-Type", "").startswith("text/event-stream"))
events.readline()  # retry:
seen = ""
def stream_has_a1():
    global seen
    line = events.readline().decode()
    seen += line
    return '"A1"' in seen
check("the hello event comes first", "hello" in events.readline().decode())
devices["B2"].send(server, own("B2", 48860000, 2360000))
devices["A1"].send(server, own("A1", 52380000, 4890000))
check("limited: the stream carries A1's new report", wait_for(stream_has_a1, seconds=10), seen)
check("limited: ...and never B2's", '"B2"' not in seen, seen)

# --- logout: the session and its live stream end ---
request("POST", "/api/logout", cookie=limited)
check("after logout the session is gone", request("GET", "/api/me", cookie=limited)[0] == 401)
def stream_ended():
    try:
        return events.readline() == b""
    except Exception:
        return True
check("...and its live stream ends", wait_for(stream_ended, seconds=10))
stream.close()

# --- live streams are bounded, and streams that never read hold up no answer ---
stuck = []
for _ in range(8):
    c = http.client.HTTPConnection("127.0.0.1", http_port, timeout=10)
    c.request("GET", "/api/events", headers={"Cookie": ops})
    stuck.append((c, c.getresponse()))
check("eight live streams are served", all(r.status == 200 for _, r in stuck),
      [r.status for _, r in stuck])
status = request("GET", "/api/events", cookie=ops)[0]
check("a ninth is refused: 503", status == 503, status)
loader = Device("127.0.0.6")
for n in range(2000):
    loader.send(server, own("L1", 10000 + n, 20000))
last_l1 = own("L1", 10000 + 1999, 20000)
check("with eight streams that never read, the intake still takes every report and answers",
      wait_for(lambda: loader.ask(server, "L1", 0.5) == answer_of(last_l1, "L1")))
for c, _ in stuck:
    c.close()
l1_span = q(account="L1", **{"from": start_ms, "to": int(time.time() * 1000) + 60000})
wait_for(lambda: len(track_times(l1_span)) == 1000)
status, headers, text = request("GET", "/api/track?" + l1_span, cookie=ops)
times = json.loads(text)["features"][0]["properties"]["times"]
check("a track is cut at --track-points, oldest first, and says so",
      status == 200 and headers.get("X-Track-Truncated") == "true" and len(times) == 1000 and
      times == sorted(times), (status, headers.get("X-Track-Truncated"), len(times)))
status, headers, _ = request("GET", "/api/track?" + span, cookie=ops)
check("...and a track within it does not say so", status == 200 and
      headers.get("X-Track-Truncated") is None, headers.get("X-Track-Truncated"))
def streams_given_back():
    # A stream finds its client gone when it next writes: a report gives it something to write.
    loader.send(server, last_l1)
    return "lorvane_http_live_streams 0\n" in request("GET", "/metrics")[2]
check("closed streams are given back", wait_for(streams_given_back), request("GET", "/metrics")[2])

# --- metrics ---
# An ask the rules refuse, and a flood of asks from one address past its answer bound (100).
devices["V1"].ask(server, "B2", 0.5)
flooder = Device("127.0.0.5")
for _ in range(150):
    flooder.send(server, b"m" + bytes(7) + b"A1".ljust(16, b"\0"))
def metrics():
    return request("GET", "/metrics")[2]
def value(text, name):
    found = re.search("^" + re.escape(name) + r" (\S+)$", text, re.M)
    return float(found.group(1)) if found else -1
def all_stored():
    text = metrics()
    accepted = value(text, 'lorvane_datagrams_total{kind="own_report",outcome="accepted"}')
    return accepted >= 2010 and value(text, "lorvane_reports_stored_total") == accepted
check("every accepted report is counted stored", wait_for(all_stored), metrics())
check("refusals by bound are counted",
      wait_for(lambda: value(metrics(), 'lorvane_answers_refused_total{by="bound"}') == 50), metrics())
text = metrics()
check("datagrams by kind and outcome",
      value(text, 'lorvane_datagrams_total{kind="own_report",outcome="accepted"}') >= 2010 and
      value(text, 'lorvane_datagrams_total{kind="target_query",outcome="over_answer_bound"}') == 50 and
      value(text, 'lorvane_answers_sent_total{content="position"}') >= 2, text)
check("refusals by rule are counted",
      value(text, 'lorvane_answers_refused_total{by="rule_not_shared"}') >= 1 and
      value(text, 'lorvane_answers_refused_total{by="rule_unidentified"}') == 100, text)
check("accounts and an empty queue", value(text, "lorvane_accounts") == 4 and
      value(text, "lorvane_store_queue_depth") == 0, text)
check("store writes in the histogram", value(text, "lorvane_store_write_seconds_count") >= 1, text)
lint = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
check("promtool check metrics finds nothing", lint.returncode == 0 and lint.stdout.strip() == "" and
      lint.stderr.strip() == "", lint.stdout + lint.stderr)

code, out = server.stop()
check("the server stops cleanly with its web view", code == 0, out)
finish("http api", work)
