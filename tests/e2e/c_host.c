/* A host written in C from the package alone (its header and the guide), as a vendor with its own
 * settings screen writes one: it sets the server, the account and both lists through the host
 * API, starts polling, tracking and its own reports, and reads the status until the positions it
 * expects are logged. Then it asks for the documents folder to be taken away (the test script
 * does it) and waits for the lost position to be counted with its reason.
 *
 * No C runtime and no SDK: it declares the few system functions it calls. It loads the module at
 * run time, once its current directory is the device's root (L:\): the module fixes its folders
 * on the current drive at load. The ten exports of the device's host are C++; a C host looks
 * them up by their published names and calls them through pointers of the right convention.
 *
 *   c_host.exe PEER_ADDRESS SERVER_ADDRESS PEER_TARGET_ID   (wide command line, parsed here)
 * Exits 0 and prints "c host: passed" when everything held. */
#include "lorvane.h"

#define WINAPI __stdcall
typedef int BOOL;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef struct {
    void* hwnd;
    unsigned int message;
    unsigned long long wParam; /* wide enough for both architectures' WPARAM and LPARAM */
    unsigned long long lParam;
    DWORD time;
    long x, y;
} MSG_SPACE; /* only passed through: a buffer larger than either architecture's MSG */

__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE file, const void* bytes, DWORD count,
                                            DWORD* written, void* overlapped);
__declspec(dllimport) void WINAPI Sleep(DWORD milliseconds);
__declspec(dllimport) void WINAPI ExitProcess(unsigned int code);
__declspec(dllimport) BOOL WINAPI SetCurrentDirectoryW(const wchar_t* path);
__declspec(dllimport) void* WINAPI LoadLibraryW(const wchar_t* name);
__declspec(dllimport) void* WINAPI GetProcAddress(void* module, const char* name);
__declspec(dllimport) DWORD WINAPI GetTickCount(void);
__declspec(dllimport) BOOL WINAPI PeekMessageW(void* message, void* window, unsigned int first,
                                               unsigned int last, unsigned int remove);
__declspec(dllimport) long WINAPI DispatchMessageW(const void* message);
__declspec(dllimport) wchar_t* WINAPI GetCommandLineW(void);

/* Microsoft's toolchain links this when floating point is used; without its C runtime, here. */
int _fltused = 0;

/* The device host's exports, as a C host reaches them: __cdecl, bool a byte in AL. */
typedef void(__cdecl* WindowCall)(void* hostWindow);
typedef unsigned char(__cdecl* StartCall)(void* hostWindow);
typedef void(__cdecl* PlainCall)(void);
#if defined(_WIN64)
#define PTR "PEAX"
#else
#define PTR "PAX"
#endif

static void write(const char* text) {
    DWORD written, n = 0;
    while (text[n] != 0)
        ++n;
    WriteFile(GetStdHandle((DWORD)-11), text, n, &written, 0);
}

static void writeNumber(unsigned long value) {
    char digits[12];
    int i = 11;
    digits[i] = 0;
    do {
        digits[--i] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write(digits + i);
}

static int failures;

static void expect(int holds, const char* what) {
    write(holds ? "ok: " : "FAILED: ");
    write(what);
    write("\r\n");
    if (!holds)
        ++failures;
}

static void* module;

static void* find(const char* name) {
    void* f = GetProcAddress(module, name);
    if (f == 0) {
        write("FAILED: no export ");
        write(name);
        write("\r\n");
        ExitProcess(1);
    }
    return f;
}

/* Dispatches every message of this thread (the module's timers run here) for a while. */
static void pump(DWORD milliseconds) {
    MSG_SPACE message[2];
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageW(message, 0, 0, 0, 1 /* PM_REMOVE */))
            DispatchMessageW(message);
        Sleep(20);
    }
}

static void showStatus(int (*getStatus)(LorvaneStatus*), LorvaneStatus* s) {
    s->size = sizeof *s;
    getStatus(s);
    write("status: taken ");
    writeNumber(s->datagramsTaken);
    write(", logged ");
    writeNumber(s->positionsLogged);
    write(", failed ");
    writeNumber(s->appendsFailed);
    write(", reports ");
    writeNumber(s->ownReportsSent);
    write(", queries ");
    writeNumber(s->targetQueriesSent);
    write(", answers ");
    writeNumber(s->locateAnswersSent);
    write("\r\n");
}

/* The command line's words after the program's name, split at blanks, at most `most`. */
static int words(wchar_t* line, wchar_t** out, int most) {
    int n = 0, first = 1;
    while (*line != 0) {
        while (*line == L' ')
            *line++ = 0;
        if (*line == 0)
            break;
        if (first && *line == L'"') { /* a quoted program name */
            ++line;
            while (*line != 0 && *line != L'"')
                ++line;
            if (*line != 0)
                ++line;
        } else if (!first && n < most) {
            out[n++] = line;
        }
        while (*line != 0 && *line != L' ')
            ++line;
        first = 0;
    }
    return n;
}

static void copyNarrow(char* to, const wchar_t* from, int room) {
    int i = 0;
    for (; from[i] != 0 && i < room - 1; ++i)
        to[i] = (char)from[i];
    to[i] = 0;
}

/* An IPv4 address in network byte order from dotted text, for the list record. */
static unsigned int dotted(const wchar_t* text) {
    unsigned int address = 0, part = 0;
    int shift = 0;
    for (;; ++text) {
        if (*text >= L'0' && *text <= L'9') {
            part = part * 10 + (unsigned)(*text - L'0');
        } else {
            address |= part << shift;
            shift += 8;
            part = 0;
            if (*text == 0)
                break;
        }
    }
    return address;
}

void __cdecl start(void) {
    wchar_t* arg[3];
    LorvaneStatus s;
    LorvaneCdpdEntry peer[1];
    LorvaneTarget target[1];
    int failed = 0, i;
    DWORD began;
    int (*getStatus)(LorvaneStatus*);

    if (words(GetCommandLineW(), arg, 3) != 3) {
        write("FAILED: usage: c_host.exe PEER_ADDRESS SERVER_ADDRESS PEER_TARGET_ID\r\n");
        ExitProcess(2);
    }
    if (!SetCurrentDirectoryW(L"L:\\")) {
        write("FAILED: no L: drive\r\n");
        ExitProcess(2);
    }
    module = LoadLibraryW(L"lorvane.dll");
    if (module == 0) {
        write("FAILED: lorvane.dll does not load (is gpsdriver.dll beside it?)\r\n");
        ExitProcess(1);
    }
    getStatus = (int (*)(LorvaneStatus*))find("LorvaneGetStatus");
    expect(((unsigned (*)(void))find("LorvaneGetVersion"))() >> 16 == LORVANE_VERSION_MAJOR,
           "the DLL's major version is the header's");

    expect(((int (*)(const wchar_t*))find("LorvaneSetServerName"))(arg[1]) == LORVANE_OK,
           "the server is set by name");
    expect(((int (*)(const wchar_t*))find("LorvaneSetAccount"))(L"C-ID") == LORVANE_OK,
           "the account is set");
    for (i = 0; i < (int)sizeof peer; ++i)
        ((char*)peer)[i] = 0;
    peer[0].address = dotted(arg[0]);
    copyNarrow(peer[0].description, L"Peer B", 52);
    peer[0].frequency = 0.1f;
    peer[0].iconIndex = 2;
    peer[0].enabled = 1;
    expect(((int (*)(const LorvaneCdpdEntry*, int, int*))find("LorvaneSetCdpdList"))(
               peer, 1, &failed) == LORVANE_OK,
           "the CDPD list is set");
    for (i = 0; i < (int)sizeof target; ++i)
        ((char*)target)[i] = 0;
    for (i = 0; arg[2][i] != 0 && i < 15; ++i)
        target[0].targetId[i] = arg[2][i];
    copyNarrow(target[0].description, L"Truck B", 64);
    target[0].frequency = 0.1f;
    target[0].iconIndex = 3;
    expect(((int (*)(const LorvaneTarget*, int, int*))find("LorvaneSetTargetList"))(
               target, 1, &failed) == LORVANE_OK,
           "the 3G list is set");
    expect(((int (*)(int))find("LorvaneSelectTarget"))(0) == LORVANE_OK, "the target is selected");

    ((WindowCall)find("?cdpdStartTrack@@YAX" PTR "@Z"))(0);
    expect(((StartCall)find("?ThreeGStartTrack@@YA_N" PTR "@Z"))(0) != 0, "tracking started");
    expect(((StartCall)find("?ThreeGStartSend@@YA_N" PTR "@Z"))(0) != 0,
           "own reports started, with no account dialog");
    s.size = sizeof s;
    getStatus(&s);
    expect(s.polling && s.tracking && s.sending && s.accountSet && s.endpointBound,
           "the status says polling, tracking and sending run, an account is set, the port is bound");

    /* The peer answers a poll every 6 s; the server answers a query every 6 s once the peer's
     * own reports reached it. */
    began = GetTickCount();
    do {
        pump(1000);
        showStatus(getStatus, &s);
    } while (s.positionsLogged < 3 && GetTickCount() - began < 90000);
    expect(s.positionsLogged >= 3, "positions are logged and counted");
    expect(s.ownReportsSent >= 1 && s.targetQueriesSent >= 1,
           "own reports and target queries are counted");
    expect(s.appendsFailed == 0, "no append failed yet");

    write("take the documents folder away\r\n");
    began = GetTickCount();
    do {
        pump(1000);
        showStatus(getStatus, &s);
    } while (s.appendsFailed == 0 && GetTickCount() - began < 60000);
    expect(s.appendsFailed >= 1, "a lost position is counted");
    expect(s.lastAppendFailure == LORVANE_APPEND_FOLDER_MISSING,
           "its reason: the documents folder is missing");
    write("the last failure's file: ");
    write(s.lastAppendFailureFile);
    write("\r\n");

    ((PlainCall)find("?cdpdStopTrack@@YAXXZ"))();
    ((PlainCall)find("?ThreeGStopTrack@@YAXXZ"))();
    ((PlainCall)find("?ThreeGStopSend@@YAXXZ"))();
    write(failures == 0 ? "c host: passed\r\n" : "c host: FAILED\r\n");
    ExitProcess(failures == 0 ? 0 : 1);
}
