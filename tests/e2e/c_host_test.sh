#!/usr/bin/env bash
# A host written in C (tests/e2e/c_host.c), built by clang for Microsoft's ABI from an unpacked
# package alone (its header; the DLL and the driver stand-in beside it), in a network of our own
# test hosts: the tracking server, peer device B (the real module in a minihost, reporting as
# B-ID and answering locate requests), and the C host's device C. The host sets everything
# through the host API, polls B, tracks B-ID through the server, reports its own position, and
# reads the counts; then this script takes C's documents folder away and the host sees the lost
# position counted with its reason.
#
# usage: c_host_test.sh i686|x64 ZIP MINGW_BIN NATIVE_BIN TEMPLATE_PREFIX WORK_DIR
set -euo pipefail
arch=$1 zip=$2 bin=$3 native=$4 template=$5 work=$6
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../data"
source "$here/../../scripts/netlab.sh"
source "$here/../../scripts/device.sh"

fail() {
    echo "FAILED: $*"
    exit 1
}
case $arch in
i686) msvc_target=i686-pc-windows-msvc machine=i386 ;;
x64) msvc_target=x86_64-pc-windows-msvc machine=i386:x86-64 ;;
*) fail "no architecture $arch" ;;
esac
[ -f "$zip" ] || fail "$zip: no package (make dist makes it)"
[ -x "$native/lorvane-server" ] || fail "no $native/lorvane-server (build the native preset)"

rm -rf "$work"
mkdir -p "$work/package" "$work/build" "$work/run"
(cd "$work/package" && cmake -E tar xf "$zip")
package=$(echo "$work"/package/*)

# The host from the package's header alone; the system's import libraries made here.
for dll in kernel32 user32; do
    if [ "$arch" = x64 ]; then
        sed 's/@[0-9]*$//' "$here/c_host_$dll.def" > "$work/build/$dll.def"
    else
        cp "$here/c_host_$dll.def" "$work/build/$dll.def"
    fi
    llvm-dlltool -m "$machine" -k -d "$work/build/$dll.def" -l "$work/build/$dll.lib"
done
clang --target="$msvc_target" -std=c89 -pedantic -O2 -fno-builtin -Wall -Wextra -Werror \
    -Wno-long-long -I "$package/include" -c "$here/c_host.c" -o "$work/build/c_host.obj" ||
    fail "the C host does not compile against the package's header"
lld-link /nologo /entry:start /subsystem:console /nodefaultlib "/out:$work/run/c_host.exe" \
    "$work/build/c_host.obj" "$work/build/kernel32.lib" "$work/build/user32.lib" ||
    fail "the C host does not link"
cp "$package/bin/lorvane.dll" "$package/standin/gpsdriver.dll" "$work/run/"
echo "ok: the C host builds from the package ($msvc_target)"

cleanup() {
    for d in B C; do device_stop "$d" 2>/dev/null || true; done
    [ -n "${c_host_pid:-}" ] && kill "$c_host_pid" 2>/dev/null || true
    netlab_down
}
trap cleanup EXIT
netlab_up
netlab_host server 10.77.0.1
netlab_host B 10.77.0.3
netlab_host C 10.77.0.2
# The tracking server answers C's asks for B because B shares with C.
store="sqlite:$work/server.db"
"$native/lorvane-server" share --store "$store" B-ID C-ID >/dev/null || fail "the share was not stored"
netlab_exec server "$native/lorvane-server" serve --udp 10.77.0.1:28695 --store "$store" \
    >"$work/server.log" 2>&1 &
netlab_wait_udp server 10.77.0.1:28695 || { cat "$work/server.log"; fail "no server"; }

device_create B "$template" "$work"
device_setting B QVServerName 10.77.0.1
device_setting B QVID B-ID
device_start B "$data/route-east.nmea" "$bin"
device_command B ThreeGStartSend "ok ThreeGStartSend true"

device_create C "$template" "$work"
device_gpsd C "$data/route-north.nmea"
log="${DEVICE_DIR[C]}/host.log"
netlab_exec C env $(device_env C) "$DEVICE_WINE_RUN" "$work/run/c_host.exe" 10.77.0.3 10.77.0.1 B-ID \
    >"$log" 2>&1 &
c_host_pid=$!
device_wait C "take the documents folder away" 150 || fail "the C host never got that far"
mv "${DEVICE_DIR[C]}/root/My Documents" "${DEVICE_DIR[C]}/root/My Documents away"
code=0
wait "$c_host_pid" || code=$?
c_host_pid=
tr -d '\r' <"$log"
day=$(date +%-m.%-d.%Y)
away="${DEVICE_DIR[C]}/root/My Documents away"
[ -f "$away/Peer B($day).way" ] || fail "no track of the polled peer in C's documents folder"
[ -f "$away/Truck B($day).way" ] || fail "no track of the target tracked through the server"
"$native/lorvane-server" accounts --store "$store" | cut -f1 | grep -qx "C-ID" ||
    fail "the server never stored the C host's account"
[ $code -eq 0 ] && grep -q "c host: passed" "$log" || fail "the C host exited with $code"
echo "c host: passed"
