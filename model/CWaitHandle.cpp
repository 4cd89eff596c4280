// Waits that keep the thread's window messages moving, so a lock taken on a thread that serves
// a message loop never stalls the calls that reach it through that loop.
#include "model/CWaitHandle.h"

#include "platform/Handle.h"
#include "platform/MessageQueue.h"
#include "platform/Sync.h"

namespace {

constexpr DWORD kWakeMask = 0x5FF;  // QS_ALLINPUT | QS_ALLPOSTMESSAGE

void DispatchPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

CWaitHandle::~CWaitHandle() {
  if (handle) CloseHandle(handle);
}

HANDLE CWaitHandle::CreateUnnamedMutex() { return CreateMutexA(nullptr, FALSE, nullptr); }

bool CWaitHandle::Wait(DWORD timeout, bool pumpMessages) {
  if (!handle) return false;
  for (;;) {
    DWORD result = pumpMessages ? MsgWaitForMultipleObjects(1, &handle, FALSE, timeout, kWakeMask)
                                : WaitForSingleObject(handle, timeout);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) return true;
    if (pumpMessages && result == WAIT_OBJECT_0 + 1) {
      DispatchPending();
      continue;
    }
    return false;
  }
}

CWaitLock::CWaitLock(CWaitHandle& wait, bool pumpMessages)
    : m_wait(wait), m_owned(wait.Wait(INFINITE, pumpMessages)) {}

CWaitLock::~CWaitLock() {
  if (m_owned) ReleaseMutex(m_wait.handle);
}
