// The per-thread message queue: message target "windows" with a procedure, posting to a window
// or a thread, peeking, dispatching, and waits that also wake when a message arrives. Code
// that a wait dispatches runs on the waiting thread, inside the wait.
#pragma once

#include "platform/Sync.h"
#include "platform/Types.h"

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

#define CALLBACK
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// A window that only receives messages, owned by the calling thread: messages posted to it go
// to that thread's queue, and DispatchMessageA there calls the procedure. The thread's end
// destroys its windows. Null procedure: null with ERROR_INVALID_PARAMETER.
TV_PLATFORM_API HWND CreateMessageWindow(WNDPROC procedure);
// Only the owning thread may destroy a window (ERROR_ACCESS_DENIED otherwise); messages still
// queued for it are dropped.
TV_PLATFORM_API BOOL DestroyWindow(HWND window);
TV_PLATFORM_API BOOL IsWindow(HWND window);
// GWLP_USERDATA and GWLP_WNDPROC; both return the previous value.
TV_PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
TV_PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
TV_PLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A null window posts a thread message to the calling thread. A queue holds at most 10000
// messages; a post beyond that fails with ERROR_NOT_ENOUGH_QUOTA.
TV_PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The target thread must have a queue (any call of this header's functions on it creates
// one); otherwise ERROR_INVALID_THREAD_ID.
TV_PLATFORM_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                        LPARAM lParam);
// Posts WM_QUIT with the exit code to the calling thread.
TV_PLATFORM_API void PostQuitMessage(int exitCode);

// Window filter: null for every message of the thread, (HWND)-1 for thread messages only, or
// one window. Range: both 0 for every message, else min..max (WM_QUIT always passes the range).
// Messages come out in the order they were posted.
TV_PLATFORM_API BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                                  UINT removeFlags);
// Blocks until a message passes the filter; 0 for WM_QUIT, -1 for an invalid window filter.
TV_PLATFORM_API BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
// There is no keyboard translation: always FALSE.
TV_PLATFORM_API BOOL TranslateMessage(const MSG* message);
// Calls the procedure of the message's window (which must belong to the calling thread) and
// returns its result; 0 for a thread message or a window that is gone.
TV_PLATFORM_API LRESULT DispatchMessageA(const MSG* message);

// As WaitForMultipleObjects, and also ends with WAIT_OBJECT_0 + count while a posted message
// waits in the calling thread's queue and wakeMask holds QS_POSTMESSAGE or QS_ALLPOSTMESSAGE
// (QS_ALLINPUT includes it). Any waiting message counts, whether looked at before or not.
// Ready handles come first. count may be 0 (and handles null) to wait for input alone; at most
// MAXIMUM_WAIT_OBJECTS - 1. With waitAll the wait ends when every handle and a message are
// ready together, and gives WAIT_OBJECT_0.
TV_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                                DWORD milliseconds, DWORD wakeMask);
// flags: MWMO_WAITALL as waitAll above; MWMO_INPUTAVAILABLE is how every wait here behaves;
// MWMO_ALERTABLE has no effect.
TV_PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles,
                                                  DWORD milliseconds, DWORD wakeMask,
                                                  DWORD flags);
