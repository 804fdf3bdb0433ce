# Sourced by the tests of a disk whose flushes misbehave: builds slow_flush.c into a library for
# WINE_RUN_PRELOAD, for the process size of the build under test, in a folder removed at exit.
#   flush_preload POINTER_BYTES (4 for the 32-bit build); sets $work and $preload
flush_preload() {
    local flags= libc=/usr/lib/x86_64-linux-gnu/libc.so.6
    if [ "$1" = 4 ]; then
        flags=-m32
        libc=/usr/lib/i386-linux-gnu/libc.so.6
    fi
    work=$(mktemp -d /tmp/lorvane-flush.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    preload="$work/slow_flush.so"
    clang $flags -shared -fPIC -nostdlib -O2 -o "$preload" "$here/slow_flush.c" "$libc"
}
