#!/usr/bin/env bash
# A card whose flushes fail: every fsync of the Wine process that runs the host API test's
# failing-flush case fails with EIO (slow_flush.c, preloaded, with LORVANE_FLUSH_FAILS set), so
# FlushFileBuffers fails while every write before it succeeds.
#   failing_flush.sh BIN_DIR POINTER_BYTES (4 for the 32-bit build)
set -euo pipefail
bin="$1"
pointer_bytes="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/flush_preload.sh"
flush_preload "$pointer_bytes"
WINE_RUN_PRELOAD="$preload" LORVANE_FAILING_FLUSH=1 LORVANE_FLUSH_FAILS=1 \
    "$here/../../scripts/wine-run.sh" "$bin/host_api_wine_test.exe" --gtest_filter='HostApiTest.OnADiskWhoseFlushesFail*'
echo "failing flush: passed"
