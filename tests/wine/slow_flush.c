/* Preloaded into a Wine process by slow_disk.sh: every fsync of the process (FlushFileBuffers
 * ends in one) first waits LORVANE_FLUSH_MS milliseconds (250 by default), as a slow flash card's
 * flush may. With LORVANE_FLUSH_FAILS set (failing_flush.sh) every fsync fails with EIO at once
 * instead, as a worn card's may. With LORVANE_FLUSH_COUNT naming a file, each fsync adds a byte
 * to it, so a script can count them. Built with no C headers or start files, so that it builds for 32
 * bits too where only the 32-bit C library itself is installed; it declares the few functions it
 * calls. */
typedef int (*sync_function)(int);
extern void* dlsym(void* handle, const char* name);
extern char* getenv(const char* name);
extern long atol(const char* text);
struct wait_time {
    long seconds;
    long nanoseconds;
};
extern int nanosleep(const struct wait_time* wait, struct wait_time* left);
extern int* __errno_location(void);
extern int open(const char* path, int flags, ...);
extern long write(int fd, const void* bytes, unsigned long count);
extern int close(int fd);
#define WRITE_APPEND 02001 /* O_WRONLY | O_APPEND */
#define EIO_CODE 5
#define NEXT_IN_SEARCH_ORDER ((void*)-1l) /* RTLD_NEXT */

int fsync(int fd) {
    static sync_function real;
    const char* counted = getenv("LORVANE_FLUSH_COUNT");
    if (counted) {
        int f = open(counted, WRITE_APPEND);
        if (f >= 0) {
            write(f, "f", 1);
            close(f);
        }
    }
    if (getenv("LORVANE_FLUSH_FAILS")) {
        *__errno_location() = EIO_CODE;
        return -1;
    }
    const char* text = getenv("LORVANE_FLUSH_MS");
    long ms = text ? atol(text) : 250;
    struct wait_time wait = {ms / 1000, (ms % 1000) * 1000000L};
    if (!real)
        real = (sync_function)dlsym(NEXT_IN_SEARCH_ORDER, "fsync");
    nanosleep(&wait, 0);
    return real(fd);
}
