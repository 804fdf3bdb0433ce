#!/usr/bin/env bash
# Keyed accounts end to end, in network namespaces of our own: the tracking server on a SQLite
# store; device A, the real module in a minihost, its key set through the host API, reporting as
# A-ID and tracking T-ID; the target T, a sender of tagged reports under T-ID's key (T shares with
# A); and a forger at an address of its own, who knows A's ID and has recorded one of A's
# datagrams. A's positions land in history and its asks are answered; every forgery is dropped,
# counted by its reason, and leaves history and A's latest position as they were.
#   keys_network_test.sh MINGW_BIN NATIVE_BIN TEMPLATE_PREFIX WORK_DIR
set -euo pipefail
bin="$1" native="$2" template="$3" work="$4"
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../data"
source "$here/../../scripts/netlab.sh"
source "$here/../../scripts/device.sh"

source "$here/../checks.sh"
[ -x "$native/lorvane-server" ] || { echo "FAILED: no $native/lorvane-server"; exit 1; }

cleanup() {
    device_stop A 2>/dev/null || true
    [ -n "${target_pid:-}" ] && kill "$target_pid" 2>/dev/null || true
    netlab_down
}
trap cleanup EXIT
mkdir -p "$work"
rm -f "$work/server.db"* "$work/recorded.hex"
store="sqlite:$work/server.db"
a_key=$("$native/lorvane-server" account add --store "$store" A-ID)
t_key=$("$native/lorvane-server" account add --store "$store" T-ID)
"$native/lorvane-server" share --store "$store" T-ID A-ID >/dev/null
"$native/lorvane-server" share --store "$store" A-ID T-ID >/dev/null

netlab_up
netlab_host server 10.77.0.1
netlab_host A 10.77.0.2
netlab_host T 10.77.0.3
netlab_host forger 10.77.0.5
netlab_exec server "$native/lorvane-server" serve --udp 10.77.0.1:28695 --store "$store" \
    --log-every 1 >"$work/server.log" 2>&1 &
netlab_wait_udp server 10.77.0.1:28695 || { cat "$work/server.log"; exit 1; }
# The forger's recording: the first own report of A's that passes the server's wire.
netlab_exec server python3 "$here/keys_peer.py" record 10.77.0.2 "$work/recorded.hex" &

# T: tagged own reports under T-ID every second.
netlab_exec T python3 "$here/keys_peer.py" report "$t_key" T-ID 10.77.0.1 &
target_pid=$!

day=$(date +%-m.%-d.%Y)
device_create A "$template" "$work"
python3 "$here/make_lists.py" "${DEVICE_DIR[A]}/root" --target "T-ID,Truck T,0.1,3"
device_setting A QVServerName 10.77.0.1
device_setting A QVID A-ID
device_start A "$data/route-north.nmea" "$bin"
device_command A "key $a_key" "ok key 0"
device_command A ThreeGStartSend "ok ThreeGStartSend true"
device_command A ThreeGStartTrack "ok ThreeGStartTrack true"

has_records() {  # file, at least
    [ -f "$1" ] && [ "$(od -An -t d4 -j 64 -N 4 "$1" | tr -d ' ')" -ge "$2" ]
}
history_points() {  # account
    "$native/lorvane-server" export --store "$store" --account "$1" --format geojson 2>/dev/null |
        python3 -c 'import json,sys; print(len(json.load(sys.stdin)["features"][0]["properties"]["times"]))' 2>/dev/null ||
        echo 0
}
docs_a="${DEVICE_DIR[A]}/root/My Documents"
for i in $(seq 1 60); do
    [ "$(history_points A-ID)" -ge 2 ] && has_records "$docs_a/Truck T($day).way" 1 &&
        [ -s "$work/recorded.hex" ] && break
    sleep 1
done
check "A's tagged own reports land in history" test "$(history_points A-ID)" -ge 2
check "A's tagged asks for T, which shares with A, are answered" \
    has_records "$docs_a/Truck T($day).way" 1
device_command A status "ok status key 1 tags"
echo "ok: the module says it has a key and counts its tags"
check "a datagram of A's was recorded on its way" test -s "$work/recorded.hex"

# The forgeries, each with a position of its own that must never be A's.
netlab_exec forger python3 "$here/keys_peer.py" forge 10.77.0.1 A-ID T-ID "$work/recorded.hex" \
    >"$work/forger.log" 2>&1
cat "$work/forger.log"
check "the forger's ask as the granted viewer got 'not located yet'" \
    grep -q "^ask as A-ID without the key: not located yet" "$work/forger.log"
for reason in tag_missing tag_wrong counter_replayed; do
    for i in $(seq 1 30); do grep -q "$reason" "$work/server.log" && break; sleep 0.2; done
    check "the server counted the forgery by its reason: $reason" grep -q "$reason" "$work/server.log"
done
check "no forged position reached A's history" bash -c \
    "! '$native/lorvane-server' export --store '$store' --account A-ID --format geojson | grep -q -- '-70.000000'"
check "A's latest position is still A's own (asked by T under its key)" \
    netlab_exec T python3 "$here/keys_peer.py" latest "$t_key" T-ID A-ID 10.77.0.1

device_command A ThreeGStopTrack
device_command A ThreeGStopSend
echo "-- server log (last lines):"; tail -n 12 "$work/server.log"
if [ $failures -eq 0 ]; then echo "keys network: passed"; else echo "keys network: $failures FAILED"; fi
[ $failures -eq 0 ]
