#!/usr/bin/env bash
# Runs one Windows program under Wine: the emulator of the mingw builds' tests, and what every
# test script and the demo call instead of `wine`.
#
#   wine-run.sh PROGRAM [ARGS...]      PROGRAM: a .exe path, or one of Wine's own (reg, cmd)
#
# Two things it does that a bare `wine` does not:
#
# - A 64-bit program starts in Wine's 64-bit loader. Debian's `wine` is the 32-bit loader, which
#   cannot map a 64-bit image: it starts start.exe instead, and start.exe starts the program in a
#   second, 64-bit loader and waits for it to report itself started. When that second start
#   fails, start.exe can say only "Application could not be started ... ShellExecuteEx failed:
#   Internal error" (the new process ended before it ever ran), and the program never ran. Going
#   to the right loader first takes start.exe and the second start out of every 64-bit run.
#
# - When Wine could not start the program, the program is started once more and the output says
#   so. That is a program that printed nothing of its own and failed, where Wine said why (its
#   loader's "wine: could not load ...", start.exe's message, a client that found no server) or
#   Wine's own process died of a crash signal. A program that printed anything ran, and a program
#   that ran is never started again, whatever its exit code.
#
# WINE_RUN_PRELOAD names a library to preload into Wine's process alone (LD_PRELOAD would also
# reach this script's own tools, of the other architecture for a 32-bit program).
#
# Its exit code is the program's, or Wine's when the program could not be started twice.
set -uo pipefail

if [ $# -lt 1 ]; then
    echo "usage: wine-run.sh PROGRAM [ARGS...]" >&2
    exit 2
fi
program="$1"
shift

# The machine field of a PE image: 8664 for x64, 14c for i386, nothing for anything else.
pe_machine() {
    local offset
    [ -f "$1" ] || return 0
    [ "$(head -c 2 "$1" 2>/dev/null)" = "MZ" ] || return 0
    offset=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
    [ -n "$offset" ] || return 0
    od -An -tx2 -j $((offset + 4)) -N 2 "$1" | tr -d ' '
}

loader=wine
if [ "$(pe_machine "$program")" = "8664" ] && [ -x /usr/lib/wine/wine64 ]; then
    loader=/usr/lib/wine/wine64
fi

# What Wine prints when the program did not start at all: start.exe's message, the loader's own
# complaints, a client that found no server. "wine: Unhandled ..." is a program that ran and
# crashed, so it is not among them.
wine_could_not_start='Application could not be started|ShellExecuteEx failed|^wine: (could not load|could not exec|failed to open|failed to start|cannot find|could not find)|wine client error|^preloader: '
# Lines that are Wine's, not the program's: the loader's and the preloader's, and debug channels.
# (A line may end in the carriage return of the program's CRLF.)
wine_own_line='^(wine: |wine client error|preloader: |Application could not be started|ShellExecuteEx failed|[0-9a-f]{4}:(err|fixme|warn|trace):|'$'\r''?$)'

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
said="$work/said"
child=""
trap 'rm -rf "$work"' EXIT
trap '[ -z "$child" ] || kill -TERM "$child" 2>/dev/null; exit 143' TERM INT HUP
mkfifo "$work/stdout" "$work/stderr"

# Runs the program once, what it and Wine print copied to $said as it is passed on (start.exe
# says its part on standard output, the loader on standard error). The tees end with the
# program's last line, so a caller that reads a file it sent the output to finds all of it; one
# kept open by a Wine service that the program started (services inherit its handles) has had
# its last line by then, and is given two seconds, not waited for.
run_once() {
    local code=0 out_pid err_pid i
    : >"$said"
    tee -a "$said" <"$work/stdout" &
    out_pid=$!
    tee -a "$said" <"$work/stderr" >&2 &
    err_pid=$!
    # In the background so that a test's timeout, which ends this script, ends the program too;
    # its standard input stays this script's (a background job would otherwise get /dev/null).
    LD_PRELOAD="${WINE_RUN_PRELOAD:-${LD_PRELOAD:-}}" \
        "$loader" "$program" "$@" <&0 >"$work/stdout" 2>"$work/stderr" &
    child=$!
    wait "$child" || code=$?
    child=""
    for i in $(seq 1 200); do
        kill -0 "$out_pid" 2>/dev/null || kill -0 "$err_pid" 2>/dev/null || break
        sleep 0.01
    done
    return $code
}

# True when the last run shows that Wine could not start the program: it printed nothing of its
# own (anything it printed means it ran), it failed, and either Wine said why or Wine's own process
# died of a crash signal (a Windows program that faults ends with "wine: Unhandled ...", never by
# a signal: only Wine's unix side dies that way).
could_not_start() {  # EXIT_CODE
    [ "$1" -ne 0 ] || return 1
    ! grep -Evq "$wine_own_line" "$said" || return 1
    grep -Eq "$wine_could_not_start" "$said" && return 0
    case "$1" in 132|134|135|139) return 0 ;; esac  # SIGILL, SIGABRT, SIGBUS, SIGSEGV
    return 1
}

# What Wine said about it, for the message: its first line, or the signal.
why() {  # EXIT_CODE
    local line
    line=$(grep -E "$wine_could_not_start" "$said" | head -n 1 | tr -d '\r')
    [ -n "$line" ] || line="ended by signal $(($1 - 128)) before it printed anything"
    echo "exit $1: $line"
}

code=0
run_once "$@" || code=$?
if could_not_start $code; then
    echo "wine-run: Wine could not start $program ($(why $code)); starting it once more" >&2
    code=0
    run_once "$@" || code=$?
    if could_not_start $code; then
        echo "wine-run: Wine could not start $program a second time ($(why $code))" >&2
    fi
fi
exit $code
