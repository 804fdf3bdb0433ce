// stopOwnedThread while the thread waits inside a window of its own, the way the receiver waits
// inside "not located yet": the window is answered and the thread ends, whatever the window's
// class is called. On the device a box's class is "Dialog", on the desktop "#32770"; a stop that
// looked for one name would time out on the other, leaving the thread to run on after the unload.
// The host's own windows are left alone. A thread that sends the stopping thread a message (the
// receiver telling the host window of a file) is answered; a thread that does not end within the
// bound is not taken for ended, and a later stop still waits for it.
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

// A window of the stopping thread's own, as a host's dialog would be; it too ends on OK.
LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeHostWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hostWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Lorvane test host";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"Host", WS_POPUP | WS_VISIBLE, 300, 10,
                           100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void dispatchWaiting() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

TEST(OwnedThread, AStopAnswersTheWindowTheThreadWaitsInWhateverItsClassIsCalled) {
    HWND host = makeHostWindow();
    ASSERT_NE(host, nullptr);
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
        dispatchWaiting();
        EXPECT_TRUE(IsWindow(host)) << "the stop answered the host's own window too";
    }
    DestroyWindow(host);
}

// What the next two threads share with the test.
struct Waiting {
    HWND host = nullptr;       // the window the thread sends its message to
    HANDLE release = nullptr;  // set when the thread may end
    std::atomic<bool> started{false};
    std::atomic<bool> answered{false};
};

void waitForStart(const Waiting& waiting) {
    for (int i = 0; i < 500 && !waiting.started; ++i)
        Sleep(10);
}

TEST(OwnedThread, AStopHandlesTheMessageTheThreadSendsTheStoppingThread) {
    Waiting waiting;
    waiting.host = makeHostWindow();
    ASSERT_NE(waiting.host, nullptr);
    OwnedThread thread{};
    ASSERT_TRUE(startOwnedThread(
        &thread,
        [](void* argument) {
            auto& w = *static_cast<Waiting*>(argument);
            w.started = true;
            w.answered = SendMessageW(w.host, WM_NULL, 0, 0) == 0;
        },
        &waiting));
    waitForStart(waiting);
    ASSERT_TRUE(waiting.started);
    EXPECT_TRUE(stopOwnedThread(&thread, 5000)) << "the thread still waits for its answer";
    EXPECT_TRUE(waiting.answered);
    DestroyWindow(waiting.host);
}

TEST(OwnedThread, AStopThatRunsOutOfTimeSaysSoAndALaterStopStillWaits) {
    Waiting waiting;
    waiting.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OwnedThread thread{};
    ASSERT_TRUE(startOwnedThread(
        &thread,
        [](void* argument) {
            auto& w = *static_cast<Waiting*>(argument);
            w.started = true;
            WaitForSingleObject(w.release, INFINITE);
        },
        &waiting));
    waitForStart(waiting);
    ASSERT_TRUE(waiting.started);
    EXPECT_FALSE(stopOwnedThread(&thread, 100)) << "a thread still running was taken for ended";
    SetEvent(waiting.release);
    EXPECT_TRUE(stopOwnedThread(&thread, 5000));
    CloseHandle(waiting.release);
}

}  // namespace
