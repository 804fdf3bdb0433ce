#!/usr/bin/env bash
# A slow disk for real: every flush of the Wine process that runs the unload test's slow-disk case
# waits a quarter of a second first (slow_flush.c, preloaded), so that a round of 25 track files
# takes longer than an unload waits for a thread. Then the flushes counted: the 401 positions that
# queue while the receiver waits for the host are written in rounds, each file flushed once a
# round, so a few flushes, never one a position.
#   slow_disk.sh BIN_DIR POINTER_BYTES (4 for the 32-bit build)
set -euo pipefail
bin="$1"
pointer_bytes="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/flush_preload.sh"
flush_preload "$pointer_bytes"
WINE_RUN_PRELOAD="$preload" LORVANE_SLOW_DISK=1 LORVANE_FLUSH_MS=250 \
    "$here/../../scripts/wine-run.sh" "$bin/unload_wine_test.exe" --gtest_filter='Unload.OnASlowDisk*'
flushes="$work/flushes"
: >"$flushes"
WINE_RUN_PRELOAD="$preload" LORVANE_FLUSH_MS=0 LORVANE_FLUSH_COUNT="$flushes" \
    "$here/../../scripts/wine-run.sh" "$bin/track_append_wine_test.exe" \
    --gtest_filter='TrackAppend.PositionsQueuedWhileTheReceiverWaitsAreAllKeptInOrder'
count=$(stat -c %s "$flushes")
echo "slow disk: $count flushes for 401 positions queued to one file"
if [ "$count" -eq 0 ] || [ "$count" -gt 40 ]; then
    echo "slow disk: FAILED, the queued positions were not written in rounds"
    exit 1
fi
echo "slow disk: passed"
