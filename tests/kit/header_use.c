/* The host API as a C host uses it: header_names.sh compiles this as C (C89 and C11) for
 * Microsoft's ABI and for mingw, and compares the names the object asks for with the .def's plain
 * C names. Compiled only, never run. */
#include "lorvane.h"

int useHostApiFromC(void) {
    LorvaneStatus status;
    wchar_t text[256];
    LorvaneCdpdEntry entries[1]; /* small: no stack probe */
    LorvaneTarget targets[1];
    int count = 0, failed = 0;
    status.size = sizeof status;
    return (int)LorvaneGetVersion() + LorvaneGetStatus(&status) +
           LorvaneSetServerName(L"tracker") + LorvaneSetServerAddress(L"10.0.0.1") +
           LorvaneGetServerName(text, 256) + LorvaneSetAccount(L"desk") +
           LorvaneGetAccount(text, 256) + LorvaneSetCdpdList(entries, 0, &failed) +
           LorvaneGetCdpdList(entries, 1, &count) + LorvaneSetTargetList(targets, 0, &failed) +
           LorvaneGetTargetList(targets, 1, &count) + LorvaneSelectTarget(0) +
           LorvaneSetAccountKey(L"00") + LorvaneClearAccountKey() +
           LORVANE_WM_TRACK_FILE;
}
