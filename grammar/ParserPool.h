// The process-wide pool of ten parser instance slots: which thread holds which instance, and
// the way a parse takes one without ever blocking on another parse. The instances themselves
// are indexed by the slot number; the parse dispatch binds one to a decoder while it holds it.
#pragma once

#include <atomic>

#include "model/CWaitHandle.h"
#include "platform/Types.h"

class ParserPool {
 public:
  static constexpr int kInstanceCount = 10;

  // One held instance; releasing (or destroying) it frees the slot for the next parse.
  class Lease {
   public:
    Lease() = default;
    ~Lease() { Release(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    bool Held() const { return m_pool != nullptr; }
    // 0 to kInstanceCount - 1; meaningful only while held.
    int Index() const { return m_index; }
    void Release();

   private:
    friend class ParserPool;
    ParserPool* m_pool = nullptr;
    int m_index = -1;
  };

  ParserPool();
  ParserPool(const ParserPool&) = delete;
  ParserPool& operator=(const ParserPool&) = delete;

  static ParserPool& Process();

  // Takes the first free instance for the calling thread, in slot order from the thread's own
  // first slot (FirstSlot) round to the one before it. Slots the thread already holds lower in
  // its own stack count as busy. While all are busy the thread runs at THREAD_PRIORITY_LOWEST,
  // dispatching its window messages and yielding between rounds; its entry priority is back
  // once it has one. E_ABORT when none can ever come free for this thread (each is held by it
  // or was never created).
  HRESULT Acquire(Lease& lease);

  // Whether the slot's mutex exists; a slot without one is never taken.
  bool Usable(int index) const { return m_slots[index].mutex.handle != nullptr; }

  // Where a thread's rounds over the slots start.
  static int FirstSlot(DWORD thread);

 private:
  struct Slot {
    CWaitHandle mutex;
    std::atomic<DWORD> holder{0};
  };

  // One pass over the slots: the index taken, or -1 with unreachable counting the slots this
  // thread can never have.
  int TryRound(DWORD self, int& unreachable);
  void Free(int index);

  Slot m_slots[kInstanceCount];
};
