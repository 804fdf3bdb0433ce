/* lorvane.h: what a navigation host builds against to use lorvane.dll, the position-tracking
 * module. It declares the module's exports as the host compiles them, the message the module
 * sends the host window when a track file was written, and the names of the module's settings
 * and files.
 *
 * C (C89 and later) and C++ (C++98 and later); it needs no other header but the compiler's own
 * <stddef.h> (for wchar_t, in C). Microsoft's compiler, clang and gcc all take it, for 32-bit and
 * 64-bit Windows. Link lorvane.lib with Microsoft's toolchain (or clang in its Microsoft mode),
 * liblorvane.dll.a with mingw; both import the same lorvane.dll.
 *
 * Two sets of exports. The ten of the device's host are C++ (their names encode their
 * parameters) and are declared only to C++. The host API (LorvaneGetStatus and the rest) is
 * plain C, __cdecl, under undecorated names, for C and C++ alike and for GetProcAddress.
 *
 * Calling conventions: the free functions are __cdecl, spelled out below so that a host built
 * with another default convention (/Gz, /Gr) still calls them rightly; the member function is
 * the compiler's member convention, __thiscall on 32 bits. On x64 there is one convention.
 *
 * Threads: call every export from the one thread that runs the host's message loop
 * (LorvaneGetStatus and LorvaneGetVersion excepted: any thread). The module's timers are thread
 * timers without a window on that thread: they run only while it dispatches messages, in the
 * host's loop or inside the module's modal dialogs.
 */
#ifndef LORVANE_H
#define LORVANE_H

#if defined(_WIN32)
#if defined(LORVANE_BUILDING_MODULE)
#define LORVANE_API /* the module's .def files publish the names */
#else
#define LORVANE_API __declspec(dllimport)
#endif
#define LORVANE_CALL __cdecl
#else /* the module's portable core and its tests on other systems */
#define LORVANE_API
#define LORVANE_CALL
#endif

/* The version of this header; LorvaneGetVersion gives the DLL's. Within 1.x every export, the
 * message, the file formats and the settings stay as they are; a minor version may add exports,
 * result codes, and members at the end of LorvaneStatus. */
#define LORVANE_VERSION_MAJOR 1
#define LORVANE_VERSION_MINOR 2
#define LORVANE_VERSION_PATCH 0
/* The form LorvaneGetVersion returns: major << 16 | minor << 8 | patch. */
#define LORVANE_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))

#ifdef __cplusplus
/* ---- The exports of the device's host (C++) ----
 * hostWindow is the host's main window (an HWND). The exports that take it keep it as the window
 * told of new track files (LORVANE_WM_TRACK_FILE); the last one given wins. */

/* CDPD: the setup dialog, modal on hostWindow. Edits the CDPD list, saving it at every change,
 * and sends one-off queries and the own position. Returns when the user leaves it. */
LORVANE_API void LORVANE_CALL cdpdIni(void* hostWindow);
/* Starts polling the enabled entries of the CDPD list: a 6-second timer on the calling thread and
 * a poll thread of the module. Calling it again restarts polling. */
LORVANE_API void LORVANE_CALL cdpdStartTrack(void* hostWindow);
/* Stops CDPD polling: kills the timer; the poll thread ends before it asks the next entry. */
LORVANE_API void LORVANE_CALL cdpdStopTrack();

/* 3G: the setup dialog (targets, account), modal on hostWindow. */
LORVANE_API void LORVANE_CALL ThreeGIni(void* hostWindow);
/* The tracking server's address, in a modal dialog. */
LORVANE_API void LORVANE_CALL ThreeGServerSetup(void* hostWindow);
/* Starts asking the server for the selected 3G target at its frequency. False when no target is
 * selected, its frequency is not above 0, or the system gave no timer. */
LORVANE_API bool LORVANE_CALL ThreeGStartTrack(void* hostWindow);
LORVANE_API void LORVANE_CALL ThreeGStopTrack();
/* Starts reporting the device's own position to the server every 6 seconds. Without an account
 * ID the account dialog opens first (modal); false when it is cancelled or no timer was had. */
LORVANE_API bool LORVANE_CALL ThreeGStartSend(void* hostWindow);
LORVANE_API void LORVANE_CALL ThreeGStopSend();

/* The module's only class: no data, nothing in the module uses it. Its copy assignment is
 * exported and returns the object assigned to. */
class LORVANE_API CMarvolt {
  public:
    CMarvolt& operator=(const CMarvolt& other);
};
#endif /* __cplusplus */

/* ---- The host API (C) ----
 * Status and configuration without dialogs. Every function but LorvaneGetVersion returns one of
 * the result codes below; 0 is success. */
#ifndef __cplusplus
#include <stddef.h> /* wchar_t: UTF-16 on Windows */
#endif

#define LORVANE_OK 0
#define LORVANE_ERROR_ARGUMENT 1            /* a null pointer, a negative count, a size too small */
#define LORVANE_ERROR_EMPTY 2               /* an empty account ID or server name */
#define LORVANE_ERROR_TOO_LONG 3            /* a text longer than its dialog field takes */
#define LORVANE_ERROR_NOT_A_HOST 4          /* a server name that does not resolve */
#define LORVANE_ERROR_NOT_AN_ADDRESS 5      /* dotted text inet_addr cannot read (or 255.255.255.255) */
#define LORVANE_ERROR_LIST_FULL 6           /* more entries than the list holds (50 CDPD, 25 3G) */
#define LORVANE_ERROR_EMPTY_DESCRIPTION 7   /* an entry without a description */
#define LORVANE_ERROR_DUPLICATE_DESCRIPTION 8 /* two entries with the same description */
#define LORVANE_ERROR_ICON 9                /* an icon index outside 0 to 5 */
#define LORVANE_ERROR_FLAG 10               /* enabled or modemFlag neither 0 nor 1 */
#define LORVANE_ERROR_FREQUENCY 11          /* a frequency that is not a finite number */
#define LORVANE_ERROR_NO_SUCH_TARGET 12     /* an index that names no target of the 3G list */
#define LORVANE_ERROR_BUFFER_TOO_SMALL 13   /* the caller's room is short; the count needed is given */
#define LORVANE_ERROR_NOT_SAVED 14          /* in effect now, but the list file could not be written */
#define LORVANE_ERROR_NO_MEMORY 15
#define LORVANE_ERROR_KEY 16               /* an account key that is not 64 hexadecimal digits */

/* Why the last failed append of a waypoint failed (LorvaneStatus.lastAppendFailure). */
#define LORVANE_APPEND_NONE 0
#define LORVANE_APPEND_FOLDER_MISSING 1   /* the documents folder is not there */
#define LORVANE_APPEND_FILE_IN_USE 2      /* a program (the host?) holds the track file open */
#define LORVANE_APPEND_ACCESS_DENIED 3    /* the file or folder may not be written */
#define LORVANE_APPEND_DISK_FULL 4
#define LORVANE_APPEND_WRITE_FAILED 5     /* a write, the flush or the count failed otherwise */
#define LORVANE_APPEND_NOT_A_TRACK_FILE 6 /* the file could not be read as a track file */
#define LORVANE_APPEND_FILE_FULL 7        /* the file's count cannot grow */
#define LORVANE_APPEND_BAD_NAME 8         /* no file can have the name the target gives */
#define LORVANE_APPEND_BAD_COORDINATE 9   /* a coordinate the file's units cannot hold */
#define LORVANE_APPEND_NO_MEMORY 10
#define LORVANE_APPEND_OPEN_FAILED 11     /* the file could not be opened, for another reason */

/* What LorvaneGetStatus fills. Set `size` to sizeof(LorvaneStatus) before the call; the module
 * fills as much as both it and the caller know and sets `size` to the bytes it filled, so a
 * host built against an older header gets the members it knows. Members are only added at the
 * end. Counts are since the load and wrap at 2^32. Booleans are 0 or 1. */
typedef struct LorvaneStatus {
    unsigned int size;
    unsigned int version;            /* LorvaneGetVersion() */
    int endpointBound;               /* the UDP socket is bound: polls, queries, reports can go */
    unsigned int port;               /* 28695 when bound, else 0 */
    int hasFix;                      /* the GPS driver has a fix now (asked during the call) */
    unsigned int fixAgeMs;           /* 0 with a fix; else ms since the driver last gave one,
                                        0xFFFFFFFF when it never did since the load */
    int accountSet;                  /* an account ID is set: ThreeGStartSend opens no dialog */
    int serverResolved;              /* the server's address is known */
    unsigned int serverAddress;      /* IPv4, network byte order; 0 when not resolved */
    int polling;                     /* CDPD polling is on (cdpdStartTrack) */
    int tracking;                    /* 3G target tracking is on (ThreeGStartTrack) */
    int sending;                     /* own reports are on (ThreeGStartSend) */
    int selectedTarget;              /* the 3G target ThreeGStartTrack follows; -1 none */
    unsigned int datagramsTaken;     /* received, of 1 to 152 bytes */
    unsigned int datagramsDropped;   /* received and thrown away: no kind the module takes, an
                                        invalid position, one QVLog does not log, a target
                                        report not from the server or for no listed target */
    unsigned int positionsLogged;    /* waypoints appended */
    unsigned int appendsFailed;      /* positions whose waypoint could not be appended */
    unsigned int locateAnswersSent;
    unsigned int locateAnswersRefused; /* by QVAnswer, the answer bound, or for want of a fix */
    unsigned int ownReportsSent;
    unsigned int targetQueriesSent;
    int lastAppendFailure;           /* LORVANE_APPEND_*, of the last append that failed */
    char lastAppendFailureFile[256]; /* its track file's 8-bit name; "" when none */
    wchar_t serverName[256];         /* QVServerName as in effect, zero-terminated */
    /* 1.2 */
    int accountKeySet;               /* an account key is set: reports and queries carry a tag */
    unsigned int tagsSent;           /* own reports and target queries sent with a tag */
} LorvaneStatus;

/* One entry of the CDPD list, 76 bytes: the record of the list file \Windows\zqCDPD. */
typedef struct LorvaneCdpdEntry {
    unsigned int address;  /* IPv4, network byte order (as inet_addr gives it) */
    float frequency;       /* minutes between polls; polled only while above 0 */
    int resolution;        /* feet; shown in the dialogs only */
    char description[52];  /* 8-bit text, 1 to 49 characters, unique in the list; its text
                              before a '/' names the entry's track files */
    int iconIndex;         /* 0 to 5: icons 195 to 200 */
    int enabled;           /* 1: polled; 0: not */
    int modemFlag;         /* 1: a CDPD modem (asked at port 6000); 0: a device running the module */
} LorvaneCdpdEntry;

/* One target of the 3G list, 120 bytes: the record of the list file \Windows\zq3GTrack. */
typedef struct LorvaneTarget {
    wchar_t targetId[16];  /* the target's ID at the server, at most 15 characters; sent as 8-bit
                              text, so each character is kept as its low byte */
    float frequency;       /* minutes between queries while tracked; tracking needs it above 0 */
    int resolution;        /* feet; shown in the dialogs only */
    char description[64];  /* 8-bit text, 1 to 63 characters, unique in the list */
    int iconIndex;         /* 0 to 5 */
    int enabled;           /* 0 or 1; shown as the row's check state, used by nothing */
    int lastLongitude;     /* the last position logged for it (message units); read only: a
                              set keeps those of a target with the same ID, 0 for a new one */
    int lastLatitude;
} LorvaneTarget;

#ifdef __cplusplus
extern "C" {
#endif

/* The DLL's version, LORVANE_MAKE_VERSION(major, minor, patch). Any thread. */
LORVANE_API unsigned int LORVANE_CALL LorvaneGetVersion(void);

/* Fills *status (see LorvaneStatus). Any thread (the counts are read whole; serverName, read
 * while the host's thread changes it, may be a mix of both names); costs a call to the GPS driver
 * and a few copies.
 * LORVANE_ERROR_ARGUMENT: status null, or its size smaller than the members up to `version`. */
LORVANE_API int LORVANE_CALL LorvaneGetStatus(LorvaneStatus* status);

/* The tracking server by host name, as the server dialog takes it unticked: looked up at once
 * (blocking for as long as the name service takes), kept and written to QVServerName.
 * LORVANE_ERROR_EMPTY, _TOO_LONG (over 255 characters), _NOT_A_HOST (does not resolve; nothing
 * changes). */
LORVANE_API int LORVANE_CALL LorvaneSetServerName(const wchar_t* hostName);
/* The tracking server by dotted address, for this load only, as the server dialog takes it
 * ticked: QVServerName is not changed. LORVANE_ERROR_TOO_LONG (over 15 characters),
 * _NOT_AN_ADDRESS. */
LORVANE_API int LORVANE_CALL LorvaneSetServerAddress(const wchar_t* dotted);
/* QVServerName as in effect into `buffer` (`chars` wide characters with the terminator; 256 is
 * always enough). LORVANE_ERROR_BUFFER_TOO_SMALL: nothing copied. */
LORVANE_API int LORVANE_CALL LorvaneGetServerName(wchar_t* buffer, unsigned int chars);

/* The account ID, as the account dialog takes it: kept and written to QVID. A host that sets it
 * first never sees the account dialog. No report is sent (the dialog sends one).
 * LORVANE_ERROR_EMPTY, _TOO_LONG (over 15 characters). */
LORVANE_API int LORVANE_CALL LorvaneSetAccount(const wchar_t* accountId);
/* The account ID into `buffer` (16 is always enough); "" when none is set. */
LORVANE_API int LORVANE_CALL LorvaneGetAccount(wchar_t* buffer, unsigned int chars);

/* Replaces the whole CDPD list by `count` entries (0 to 50) and saves it, as the dialogs do
 * after each change. Each entry must be one the dialogs could make; the first that is not leaves
 * everything unchanged, its index in *failedEntry (may be null; -1 for a fault of the call):
 * LORVANE_ERROR_EMPTY_DESCRIPTION, _TOO_LONG, _DUPLICATE_DESCRIPTION, _NOT_AN_ADDRESS, _ICON,
 * _FLAG, _FREQUENCY; _LIST_FULL. The bytes after each description's terminator are stored as
 * zeros. LORVANE_ERROR_NOT_SAVED: the list is in effect, the file keeps the old one until the
 * next save. Polling may run meanwhile: each poll takes the list as it is then. */
LORVANE_API int LORVANE_CALL LorvaneSetCdpdList(const LorvaneCdpdEntry* entries, int count,
                                                 int* failedEntry);
/* Copies the CDPD list into `entries` (room for `capacity`) and its length into *count.
 * LORVANE_ERROR_BUFFER_TOO_SMALL: *count says how many there are, nothing copied; entries may be
 * null with capacity 0 to ask. */
LORVANE_API int LORVANE_CALL LorvaneGetCdpdList(LorvaneCdpdEntry* entries, int capacity,
                                                 int* count);

/* The same for the 3G target list (0 to 25 targets); the ID is checked for length only (the add
 * dialog takes an empty one) and kept as the dialog keeps it, each character's low byte. */
LORVANE_API int LORVANE_CALL LorvaneSetTargetList(const LorvaneTarget* targets, int count,
                                                   int* failedEntry);
LORVANE_API int LORVANE_CALL LorvaneGetTargetList(LorvaneTarget* targets, int capacity,
                                                   int* count);

/* The target ThreeGStartTrack follows, as the 3G setup dialog's selection. Tracking that runs
 * asks for the new target from its next query on, at the period it started with.
 * LORVANE_ERROR_NO_SUCH_TARGET. */
LORVANE_API int LORVANE_CALL LorvaneSelectTarget(int index);

/* The account's key at the tracking server (1.2): 64 hexadecimal digits, as the server's
 * `lorvane-server account add ID` printed them. While a key is set, every own report and every
 * target query carries a tag that only the key's holder can make, and a target query goes out as
 * a whole 152-byte message naming the account that asks. The key is kept in the registry value
 * LORVANE_VALUE_ACCOUNT_KEY and cannot be read back. LORVANE_ERROR_EMPTY, LORVANE_ERROR_KEY.
 * Clearing it makes the module send exactly what it sends without a key. */
LORVANE_API int LORVANE_CALL LorvaneSetAccountKey(const wchar_t* keyHex);
LORVANE_API int LORVANE_CALL LorvaneClearAccountKey(void);

#ifdef __cplusplus
}
#endif

/* ---- The notification ----
 * After each waypoint it appends to a track file, the module's receiver thread sends the host
 * window this message with SendMessage and waits until the window procedure returned:
 *   wParam  const char*: the track file's name without its folder ("Truck 7(12.8.2002).way"),
 *           8-bit text, zero-terminated, at most 255 characters. It is valid only while the
 *           message is handled: the next position overwrites it. Copy it there.
 *   lParam  0.
 * The result is ignored. The window procedure runs on the host's thread (the system delivers a
 * message sent from another thread when that thread next takes messages). */
#define LORVANE_WM_TRACK_FILE 0x040F /* WM_USER + 15 */

/* ---- Settings ----
 * Registry values of type REG_SZ under HKEY_CURRENT_USER\LORVANE_SETTINGS_KEY, read and written
 * through the device's GPS driver library. The names are 8-bit literals; a wide one is
 * L"" LORVANE_SETTINGS_KEY (adjacent literals join into the wide one). */
#define LORVANE_SETTINGS_KEY "Software\\Orlisk Inc.\\Orlisk GPS\\3.0"
/* The tracking server's host name or dotted address (the server dialog writes it; a default is
 * written at the first load) and the user's account ID at the server (the account dialog). */
#define LORVANE_VALUE_SERVER_NAME "QVServerName"
#define LORVANE_VALUE_ACCOUNT_ID "QVID"
/* The account key (LorvaneSetAccountKey): its 64 hex digits, a blank and 16 hex digits of the
 * message counter; empty without a key. Written by the module only. */
#define LORVANE_VALUE_ACCOUNT_KEY "QVKey"
/* The owner's five, read once at load; missing, empty or not understood, each leaves the module's
 * plain behaviour: who gets an answer to a locate request ("all", "listed", "none"), whose
 * positions are logged ("all", "listed"), and when the own report goes (metres moved, degrees
 * turned, seconds since the last one). */
#define LORVANE_VALUE_ANSWER "QVAnswer"
#define LORVANE_VALUE_LOG "QVLog"
#define LORVANE_VALUE_REPORT_METRES "QVReportMetres"
#define LORVANE_VALUE_REPORT_TURN "QVReportTurn"
#define LORVANE_VALUE_REPORT_MAX_SECONDS "QVReportMaxSeconds"

/* ---- Files ----
 * Paths from the root of the current drive, as the device names them. The module keeps its two
 * target lists in the system folder and writes one track file per target and day in the
 * documents folder: LORVANE_TRACK_FOLDER "\\" NAME(M.D.YYYY) LORVANE_TRACK_EXTENSION, NAME being
 * the target's description or the sender's dotted address, the day the device's local date. */
#define LORVANE_SYSTEM_FOLDER "\\Windows"
#define LORVANE_CDPD_LIST_NAME "zqCDPD"
#define LORVANE_TARGET_LIST_NAME "zq3GTrack"
#define LORVANE_CDPD_LIST_FILE LORVANE_SYSTEM_FOLDER "\\" LORVANE_CDPD_LIST_NAME
#define LORVANE_TARGET_LIST_FILE LORVANE_SYSTEM_FOLDER "\\" LORVANE_TARGET_LIST_NAME
#define LORVANE_TRACK_FOLDER "\\My Documents"
#define LORVANE_TRACK_EXTENSION ".way"

#endif /* LORVANE_H */
