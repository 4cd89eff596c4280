// The lock primitive of the component: one unnamed mutex, waited for plainly or while the
// waiting thread keeps dispatching its window messages.
#pragma once

#include "platform/Types.h"

class CWaitHandle {
 public:
  CWaitHandle() = default;
  explicit CWaitHandle(HANDLE mutex) : handle(mutex) {}
  ~CWaitHandle();
  CWaitHandle(const CWaitHandle&) = delete;
  CWaitHandle& operator=(const CWaitHandle&) = delete;

  // True when the calling thread now owns the mutex (an abandoned mutex counts as owned).
  // With pumpMessages, input that arrives during the wait is dispatched and the wait starts
  // again with the full time-out.
  bool Wait(DWORD timeout, bool pumpMessages);

  // A new unnamed mutex, not owned, for owners that create their own.
  static HANDLE CreateUnnamedMutex();

  HANDLE handle = nullptr;
};

// Owns the mutex of a CWaitHandle for one scope: waits (INFINITE, pumping) on construction and
// releases on destruction when the wait succeeded.
class CWaitLock {
 public:
  explicit CWaitLock(CWaitHandle& wait, bool pumpMessages = true);
  ~CWaitLock();
  CWaitLock(const CWaitLock&) = delete;
  CWaitLock& operator=(const CWaitLock&) = delete;
  bool Owns() const { return m_owned; }

 private:
  CWaitHandle& m_wait;
  bool m_owned;
};
