#!/usr/bin/env bash
# scripts/wine-run.sh, the way every test program starts under Wine: a program Wine cannot start
# is started once more and the output says so; a program that ran is never started again, whatever
# it returned; and no program of ours is started through start.exe.
#   wine_run_test.sh BIN_DIR WORK_DIR
set -uo pipefail
bin="$1" work="$2"
wine_run="$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run.sh"
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/../checks.sh"
starts() { [ -f "$1" ] && wc -l <"$1" | tr -d ' ' || echo 0; }

# A program that ran and failed, and one that ran and passed: each started once.
for code in 3 0; do
    out="$work/ran-$code.txt" count="$work/starts-$code"
    "$wine_run" "$bin/start_probe.exe" "$(winepath -w "$count")" "$code" >"$out" 2>&1
    got=$?
    tr -d '\r' <"$out"
    check "a program that ran and returned $code returns $code" test "$got" -eq "$code"
    check "a program that ran and returned $code was started once" test "$(starts "$count")" -eq 1
    check "nothing about a second start when the program ran" bash -c "! grep -q 'once more' '$out'"
    check "the program was not started through start.exe" bash -c "! grep -qi '^parent: start.exe' '$out'"
done

# An image Wine cannot map (its sections cut off): Wine could not start it, twice.
head -c 1024 "$bin/start_probe.exe" >"$work/cut_short.exe"
"$wine_run" "$work/cut_short.exe" "$(winepath -w "$work/starts-cut")" 0 >"$work/cut.txt" 2>&1
got=$?
tr -d '\r' <"$work/cut.txt"
check "a program Wine could not start fails" test "$got" -ne 0
check "it is started once more, and the output says so" \
    grep -q "wine-run: Wine could not start .*cut_short.exe.*starting it once more" "$work/cut.txt"
check "and that the second start failed too" \
    grep -q "wine-run: Wine could not start .*cut_short.exe a second time" "$work/cut.txt"

if [ $failures -eq 0 ]; then echo "wine-run: passed"; else echo "wine-run: $failures FAILED"; fi
[ $failures -eq 0 ]
