// A program for the test of scripts/wine-run.sh: it notes each start in a file, says which
// program started it, and ends with the exit code it is given.
//   start_probe.exe STARTS_FILE EXIT_CODE
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

// The name of the parent process's image, or "none" when it is not a Windows process.
static void printParent()
{
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    if (snapshot == INVALID_HANDLE_VALUE) {
        std::printf("parent: none\n");
        return;
    }
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    const wchar_t* name = L"none";
    for (BOOL more = Process32FirstW(snapshot, &entry); more && parent; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == parent) {
            name = entry.szExeFile;
            break;
        }
    std::printf("parent: %ls\n", name);
    CloseHandle(snapshot);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: start_probe.exe STARTS_FILE EXIT_CODE\n");
        return 2;
    }
    FILE* starts = std::fopen(argv[1], "a");
    if (!starts) {
        std::fprintf(stderr, "start_probe: cannot open %s\n", argv[1]);
        return 2;
    }
    std::fputs("started\n", starts);
    std::fclose(starts);
    printParent();
    std::fflush(stdout);
    return std::atoi(argv[2]);
}
