// fixFolderAtAttach (module/desktop_folders_win.h). GetFullPathNameW is a desktop function the
// device does not have, and the device needs no fixing: its build compiles the body out, and the
// device-API test allows this object's call (module/device_functions.txt).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "module/desktop_folders_win.h"
#include "module/wide_win.h"

void fixFolderAtAttach(char16_t* folder, size_t chars) {
#if defined(_WIN32_WCE)
    (void)folder;
    (void)chars;
#else
    wchar_t whole[MAX_PATH];
    DWORD length = GetFullPathNameW(wide(folder), MAX_PATH, whole, nullptr);
    if (length == 0 || length >= MAX_PATH || length >= chars)
        return;  // kept as it was: still right while the current drive stays
    std::memcpy(folder, whole, (length + 1) * sizeof(wchar_t));
#endif
}
