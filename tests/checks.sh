# Sourced by the test scripts that check many things and say each: `check DESCRIPTION COMMAND...`
# runs the command, says "ok: DESCRIPTION" or "FAILED: DESCRIPTION", and counts the failures in
# $failures, which the script's last line turns into its exit code.
failures=0
check() {  # description, command...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
