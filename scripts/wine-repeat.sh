#!/usr/bin/env bash
# Runs the Wine tests over and over, each run from a Wine prefix made anew, and counts the runs
# that passed: a test that fails one run in twenty shows here, not in somebody's first `make test`.
#
#   scripts/wine-repeat.sh [--full-disk N] [--suite N] [--arch x64|i686|both]
#
# By default wine.full_disk runs 20 times and the whole Wine suite (every ctest entry of the
# mingw and mingw32 builds) 3 times, for both architectures. Each run is a whole session: the
# prefix removed, wine_session_start (which makes it anew), ctest, wine_session_stop. It builds
# what is missing first. Each run holds the machine's Wine lock (/tmp/lorvane-wine.lock) while
# it binds UDP 28695, so runs of other trees on this machine wait instead of failing. The logs
# of failed runs are kept in build/wine-repeat/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export PATH="$PATH:/usr/sbin:/sbin"

full_disk=20 suite=3 arch=both
while [ $# -gt 0 ]; do
    case "$1" in
    --full-disk) full_disk="$2"; shift 2 ;;
    --suite) suite="$2"; shift 2 ;;
    --arch) arch="$2"; shift 2 ;;
    *) echo "usage: scripts/wine-repeat.sh [--full-disk N] [--suite N] [--arch x64|i686|both]" >&2
       exit 2 ;;
    esac
done
case "$arch" in
x64) presets=(mingw) ;;
i686) presets=(mingw32) ;;
both) presets=(mingw mingw32) ;;
*) echo "wine-repeat: --arch is x64, i686 or both" >&2; exit 2 ;;
esac

bash scripts/setup.sh >/dev/null
# The Wine tests call the native tools (udpprobe, the server, the modem).
cmake --preset native >/dev/null && cmake --build --preset native >/dev/null
for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null
done

logs="$root/build/wine-repeat"
rm -rf "$logs"
mkdir -p "$logs"

# One run: PRESET NAME [CTEST ARGS...]; true when every test of it passed.
run_once() {
    local preset="$1" name="$2" log
    shift 2
    log="$logs/$name.log"
    (
        exec 9>/tmp/lorvane-wine.lock
        flock 9
        source scripts/wine-session.sh
        export WINEPREFIX="$root/build/$preset/wineprefix"
        wineserver -k 2>/dev/null || true
        rm -rf "$root/build/$preset/wineprefix"
        trap wine_session_stop EXIT
        wine_session_start "$root/build/$preset" || exit 1
        ctest --preset "$preset" "$@"
    ) >"$log" 2>&1 && { rm -f "$log"; return 0; }
    return 1
}

declare -a summary
total_failed=0
count() {  # WHAT PRESET TIMES [CTEST ARGS...]
    local what="$1" preset="$2" times="$3" passed=0 i
    shift 3
    for i in $(seq 1 "$times"); do
        if run_once "$preset" "$what-$preset-$i" "$@"; then
            passed=$((passed + 1))
        else
            echo "wine-repeat: $what on $preset, run $i FAILED (log: build/wine-repeat/$what-$preset-$i.log)"
        fi
    done
    summary+=("$what, $preset: $passed of $times runs passed")
    total_failed=$((total_failed + times - passed))
}

for preset in "${presets[@]}"; do
    [ "$full_disk" -eq 0 ] || count wine.full_disk "$preset" "$full_disk" -R '^wine\.full_disk$'
done
for preset in "${presets[@]}"; do
    [ "$suite" -eq 0 ] || count suite "$preset" "$suite"
done

printf '%s\n' "${summary[@]}"
runs=0
for line in "${summary[@]}"; do runs=$((runs + $(echo "$line" | sed 's/.* of \([0-9]*\) runs.*/\1/'))); done
echo "$((runs - total_failed)) passed, $total_failed failed"
[ $total_failed -eq 0 ]
