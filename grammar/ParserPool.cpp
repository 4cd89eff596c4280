// Taking and freeing parser instance slots. Waits are zero-time-out polls that keep the
// caller's window messages flowing, so no parse ever blocks behind another; a caller that finds
// every slot busy steps back in priority and yields until one comes free.
#include "grammar/ParserPool.h"

#include "platform/Sync.h"
#include "platform/Thread.h"

void ParserPool::Lease::Release() {
  if (!m_pool) return;
  m_pool->Free(m_index);
  m_pool = nullptr;
  m_index = -1;
}

ParserPool::ParserPool() {
  for (Slot& slot : m_slots) slot.mutex.handle = CWaitHandle::CreateUnnamedMutex();
}

ParserPool& ParserPool::Process() {
  static ParserPool pool;
  return pool;
}

int ParserPool::FirstSlot(DWORD thread) { return static_cast<int>(thread % kInstanceCount); }

int ParserPool::TryRound(DWORD self, int& unreachable) {
  unreachable = 0;
  // Threads that start at different slots do not all contend for the lowest free one.
  const int first = FirstSlot(self);
  for (int step = 0; step < kInstanceCount; ++step) {
    const int i = (first + step) % kInstanceCount;
    Slot& slot = m_slots[i];
    // A mutex is re-entrant for its owner, so the holder check comes before the wait.
    if (!slot.mutex.handle || slot.holder.load() == self) {
      ++unreachable;
      continue;
    }
    if (!slot.mutex.Wait(0, true)) continue;
    // A message dispatched during the wait may have taken this very slot on this thread.
    if (slot.holder.load() == self) {
      ReleaseMutex(slot.mutex.handle);
      ++unreachable;
      continue;
    }
    slot.holder.store(self);
    return i;
  }
  return -1;
}

HRESULT ParserPool::Acquire(Lease& lease) {
  lease.Release();
  HANDLE thread = GetCurrentThread();
  const int entryPriority = GetThreadPriority(thread);
  const DWORD self = GetCurrentThreadId();
  int taken = -1;
  for (;;) {
    int unreachable = 0;
    taken = TryRound(self, unreachable);
    if (taken >= 0 || unreachable == kInstanceCount) break;
    if (GetThreadPriority(thread) == entryPriority)
      SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    Sleep(0);
  }
  if (GetThreadPriority(thread) != entryPriority) SetThreadPriority(thread, entryPriority);
  if (taken < 0) return E_ABORT;
  lease.m_pool = this;
  lease.m_index = taken;
  return S_OK;
}

void ParserPool::Free(int index) {
  Slot& slot = m_slots[index];
  slot.holder.store(0);
  ReleaseMutex(slot.mutex.handle);
}
