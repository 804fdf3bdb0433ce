// stopOwnedThread while the thread waits inside a window of its own, the way the receiver waits
// inside "not located yet": the window is answered and the thread ends, whatever the window's
// class is called. On the device a box's class is "Dialog", on the desktop "#32770"; a stop that
// looked for one name would time out on the other, leaving the thread to run on after the unload.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "module/owned_thread_win.h"

namespace {

// What the owned thread shows: a real message box, or a window of a class of its own that ends
// its loop on OK as a box does.
struct Shown {
    const wchar_t* className;  // null: MessageBoxW
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> answered{false};
};

LRESULT CALLBACK boxLikeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void showAndWait(void* argument) {
    Shown& shown = *static_cast<Shown*>(argument);
    shown.threadId = GetCurrentThreadId();
    if (shown.className == nullptr) {
        shown.answered = MessageBoxW(nullptr, L"Z9 hasn't been located yet.", L"Orlisk GPS",
                                     MB_OK | MB_SETFOREGROUND) == IDOK;
        return;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = boxLikeProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = shown.className;
    RegisterClassW(&windowClass);
    CreateWindowExW(0, shown.className, L"Orlisk GPS", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10,
                    200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    shown.answered = true;
    UnregisterClassW(shown.className, windowClass.hInstance);
}

BOOL CALLBACK findVisible(HWND window, LPARAM found) {
    if (!IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The visible window the thread shows, once it has drawn it and waits for the user (bounded).
HWND waitForShownWindow(const Shown& shown) {
    for (int i = 0; i < 500; ++i) {
        HWND window = nullptr;
        if (shown.threadId != 0)
            EnumThreadWindows(shown.threadId, findVisible, reinterpret_cast<LPARAM>(&window));
        if (window != nullptr) {
            DWORD_PTR result;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result);
            UpdateWindow(window);
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result);
            return window;
        }
        Sleep(10);
    }
    return nullptr;
}

TEST(OwnedThread, AStopAnswersTheWindowTheThreadWaitsInWhateverItsClassIsCalled) {
    const wchar_t* classes[] = {
        nullptr,          // a message box, as the desktop makes it
        L"Dialog",        // the device's name for the class of every dialog and box
        L"Lorvane box",   // a name no platform uses
    };
    for (const wchar_t* className : classes) {
        SCOPED_TRACE(className == nullptr ? std::string("MessageBoxW")
                                          : "class " + std::string(className, className +
                                                                   wcslen(className)));
        Shown shown;
        shown.className = className;
        OwnedThread thread{};
        ASSERT_TRUE(startOwnedThread(&thread, showAndWait, &shown));
        HWND window = waitForShownWindow(shown);
        ASSERT_NE(window, nullptr) << "the thread never showed its window";

        // A generous bound: a stop that does not find the window waits it out and fails.
        EXPECT_TRUE(stopOwnedThread(&thread, 5000)) << "the thread still waits in its window";
        EXPECT_TRUE(shown.answered) << "the window was not answered with OK";
        EXPECT_FALSE(IsWindow(window));
    }
}

}  // namespace
