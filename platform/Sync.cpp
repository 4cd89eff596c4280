// Mutexes and events as waitable kernel objects, the wait loop they share with the thread
// message queues, and critical sections over pthread mutexes.
#include "platform/Sync.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "platform/KernelObject.h"
#include "platform/Thread.h"

namespace tvplatform {

// ---- Waiter and waitable objects -------------------------------------------------------------

void Waiter::Wake() {
  // m_woken records the wake, so one that comes before the thread reaches Sleep is not lost: the
  // wait there tests the flag first.
  std::lock_guard guard(m_lock);
  m_woken = true;
  m_changed.notify_one();
}

bool Waiter::Sleep(DWORD milliseconds, ULONGLONG startTick) {
  std::unique_lock guard(m_lock);
  bool woken = true;
  if (milliseconds == INFINITE) {
    m_changed.wait(guard, [this] { return m_woken; });
  } else {
    // The deadline counts from the start of the whole wait, so repeated passes do not lengthen it:
    // with start 1000 and a time-out of 500, a second sleep at 1200 has 300 left. The 64-bit sum
    // does not wrap as a DWORD could.
    ULONGLONG deadline = startTick + milliseconds;
    ULONGLONG now = MonotonicMilliseconds();
    std::chrono::milliseconds left(deadline > now ? deadline - now : 0);
    woken = m_changed.wait_for(guard, left, [this] { return m_woken; });
  }
  // Cleared for the next pass. A wake that arrives later sets it again and costs at most one extra
  // try.
  m_woken = false;
  return woken;
}

// The caller holds the object's lock here, in RemoveWaiter and in WakeWaiters. A wait for any may
// name one object twice; the waiter is then listed twice, and each removal takes out one entry.
void WaitableObject::AddWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }

void WaitableObject::RemoveWaiter(Waiter* waiter) {
  auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
  if (it != m_waiters.end()) m_waiters.erase(it);
}

void WaitableObject::WakeWaiters() {
  // The waiters stay valid during the loop, because a leaving one must take this object's lock to
  // unregister. Waking only prompts another try; it hands nothing over.
  for (Waiter* waiter : m_waiters) waiter->Wake();
}

namespace {

// Internal answer for "nothing taken yet", distinct from the WAIT_ results; WaitForObjects turns
// it into a time-out or another pass.
constexpr DWORD kNotReady = 0xFFFFFFFEu;

// The objects one pass of a wait registered with; unregisters on every way out, so that no
// object keeps a pointer to a waiter that has left.
class Registration {
 public:
  explicit Registration(Waiter* waiter) : m_waiter(waiter) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() {
    for (WaitableObject* object : m_objects) {
      // Takes each object's lock itself, so those taken during the try must already be released.
      std::lock_guard guard(object->Lock());
      object->RemoveWaiter(m_waiter);
    }
  }
  bool Active() const { return m_waiter != nullptr; }
  // Called with the object's lock held.
  void Add(WaitableObject* object) {
    // Makes room first: if this throws, the waiter is not yet listed, and once it is listed the
    // push_back cannot fail and leave it behind.
    m_objects.reserve(m_objects.size() + 1);
    object->AddWaiter(m_waiter);
    m_objects.push_back(object);
  }

 private:
  Waiter* m_waiter;
  std::vector<WaitableObject*> m_objects;
};

DWORD TryAny(std::span<WaitableObject* const> objects, const WaitContext& context,
             Registration& registration) {
  for (size_t i = 0; i < objects.size(); ++i) {
    WaitableObject* object = objects[i];
    // Held across both the test and the registration. Were it released between them, a signal
    // could arrive unseen and the wait would sleep through it.
    std::lock_guard guard(object->Lock());
    if (object->CanAcquire(context)) {
      bool abandoned = object->Acquire(context);
      // The first ready index wins: index 2 gives 2, or 0x82 if that mutex was abandoned. Objects
      // before it may be registered already; the Registration removes them.
      return static_cast<DWORD>(i) + (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
    }
    if (registration.Active()) registration.Add(object);
  }
  return kNotReady;
}

// Locks every object (in address order, so two waits for all never deadlock), then takes all
// of them or none.
DWORD TryAll(std::span<WaitableObject* const> objects, const WaitContext& context,
             Registration& registration) {
  // Only the locking uses the sorted copy; objects keeps the caller's order, on which the returned
  // index depends. An object listed twice would be locked twice by one thread, so
  // WaitList::Resolve refuses that.
  std::vector<WaitableObject*> ordered(objects.begin(), objects.end());
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::unique_lock<std::mutex>> locks;
  locks.reserve(ordered.size());
  for (WaitableObject* object : ordered) locks.emplace_back(object->Lock());

  bool ready = std::all_of(objects.begin(), objects.end(),
                           [&](WaitableObject* object) { return object->CanAcquire(context); });
  if (!ready) {
    if (registration.Active())
      for (WaitableObject* object : objects) registration.Add(object);
    return kNotReady;
  }
  DWORD result = WAIT_OBJECT_0;
  for (size_t i = 0; i < objects.size(); ++i) {
    bool abandoned = objects[i]->Acquire(context);
    // Keeps the first abandoned index: if 1 and 3 were abandoned, the result is 0x81. The loop
    // still goes on to take the rest.
    if (abandoned && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
  }
  return result;
}

DWORD TryOnce(std::span<WaitableObject* const> objects, bool waitAll, const WaitContext& context,
              Registration& registration) {
  return waitAll ? TryAll(objects, context, registration)
                 : TryAny(objects, context, registration);
}

}  // namespace

DWORD WaitForObjects(std::span<WaitableObject* const> objects, bool waitAll,
                     DWORD milliseconds, const WaitContext& context) {
  if (milliseconds == 0) {
    // A single try never sleeps, so no waiter is registered.
    Registration none(nullptr);
    DWORD result = TryOnce(objects, waitAll, context, none);
    return result == kNotReady ? WAIT_TIMEOUT : result;
  }
  ULONGLONG start = MonotonicMilliseconds();
  Waiter waiter;
  for (;;) {
    // Made anew for each pass and declared after the waiter, so it unregisters before the waiter
    // is destroyed.
    Registration registration(&waiter);
    DWORD result = TryOnce(objects, waitAll, context, registration);
    if (result != kNotReady) return result;
    if (!waiter.Sleep(milliseconds, start)) return WAIT_TIMEOUT;
  }
}

DWORD WaitList::Resolve(DWORD count, const HANDLE* handles, bool waitAll) {
  // Leaves room for one object beyond the handles.
  held.reserve(count + 1);
  objects.reserve(count + 1);
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupHandleAs<WaitableObject>(handles[i]);
    if (!object) return ERROR_INVALID_HANDLE;
    objects.push_back(object.get());
    // held owns what objects points to, so an object stays alive during the wait even if its
    // handle is closed meanwhile.
    held.push_back(std::move(object));
  }
  if (!waitAll) return ERROR_SUCCESS;
  // Sorts a copy to bring duplicates side by side, since the order of objects must go on matching
  // the handles.
  std::vector<WaitableObject*> sorted = objects;
  std::sort(sorted.begin(), sorted.end());
  bool repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  return repeated ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// ---- Mutexes ---------------------------------------------------------------------------------

namespace {

class MutexObject;

// The mutexes a thread owns, so that its end can mark them abandoned. Kept behind a pthread
// key: key destructors run after the C++ thread-local ones, so a mutex taken while those run
// is still seen.
struct OwnedMutexes {
  DWORD threadId;
  std::vector<std::shared_ptr<MutexObject>> mutexes;
};

// A plain pointer has no destructor, so it remains usable while the thread's other thread-local
// objects are being destroyed.
thread_local OwnedMutexes* t_owned = nullptr;

void AbandonOwnedMutexes(void* record);

pthread_key_t OwnedMutexesKey() {
  static pthread_key_t key = [] {
    pthread_key_t created;
    pthread_key_create(&created, &AbandonOwnedMutexes);
    return created;
  }();
  return key;
}

OwnedMutexes& CurrentOwnedMutexes() {
  if (!t_owned) {
    t_owned = new OwnedMutexes{GetCurrentThreadId(), {}};
    // The pthread key's destructor runs at thread end only for a value that is not null, so
    // storing the record is what arms AbandonOwnedMutexes.
    pthread_setspecific(OwnedMutexesKey(), t_owned);
  }
  return *t_owned;
}

class MutexObject : public WaitableObject, public std::enable_shared_from_this<MutexObject> {
 public:
  // Owner 0 means free, which relies on thread ids never being 0. This and Acquire need the
  // object's lock held, with Acquire following only after a true answer under that same lock.
  bool CanAcquire(const WaitContext& context) const override {
    return m_owner == 0 || m_owner == context.threadId;
  }

  bool Acquire(const WaitContext& context) override {
    if (m_owner == context.threadId) {
      ++m_count;
      return false;
    }
    // Listed before the fields change, so a failed allocation leaves the mutex free. The list is
    // the calling thread's, so context must describe that thread. The entry also keeps an owned
    // mutex alive after its last handle is closed.
    CurrentOwnedMutexes().mutexes.push_back(shared_from_this());
    m_owner = context.threadId;
    m_count = 1;
    bool abandoned = m_abandoned;
    // Cleared here, so only the first taker after an abandonment is told of it.
    m_abandoned = false;
    return abandoned;
  }

  BOOL Release(DWORD threadId) {
    std::lock_guard guard(Lock());
    if (m_owner != threadId) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    // Each wait by the owner needs its own release: after two waits the first release leaves the
    // count at 1 and the mutex held.
    if (--m_count > 0) return TRUE;
    m_owner = 0;
    // The caller's handle keeps this object alive past the erase.
    auto& owned = CurrentOwnedMutexes().mutexes;
    auto it = std::find_if(owned.begin(), owned.end(),
                           [this](const std::shared_ptr<MutexObject>& m) { return m.get() == this; });
    if (it != owned.end()) owned.erase(it);
    WakeWaiters();
    return TRUE;
  }

  // The owning thread has ended: the next wait takes the mutex and learns of it.
  void Abandon(DWORD threadId) {
    std::lock_guard guard(Lock());
    // Leaves the mutex alone if the ended thread no longer owns it.
    if (m_owner != threadId) return;
    m_owner = 0;
    m_count = 0;
    m_abandoned = true;
    WakeWaiters();
  }

 private:
  DWORD m_owner = 0;
  uint32_t m_count = 0;
  bool m_abandoned = false;
};

void AbandonOwnedMutexes(void* record) {
  auto* owned = static_cast<OwnedMutexes*>(record);
  // Reset first, so that a mutex taken later in the thread's end starts a new record and sets the
  // key again; pthreads then repeats its destructor pass, up to its limit.
  t_owned = nullptr;
  // Moved to a local so the record can go first, while the shared pointers keep the mutexes alive
  // until each has been abandoned.
  std::vector<std::shared_ptr<MutexObject>> mutexes = std::move(owned->mutexes);
  DWORD threadId = owned->threadId;
  delete owned;
  for (const auto& mutex : mutexes) mutex->Abandon(threadId);
}

class EventObject : public WaitableObject {
 public:
  EventObject(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}

  bool CanAcquire(const WaitContext&) const override { return m_signaled; }

  bool Acquire(const WaitContext&) override {
    // An auto-reset event is cleared under the lock that covered the test, so one signal lets one
    // wait through.
    if (!m_manualReset) m_signaled = false;
    return false;
  }

  void Set(bool signaled) {
    std::lock_guard guard(Lock());
    // A flag, not a counter: two sets before a wait on an auto-reset event still release just one.
    m_signaled = signaled;
    if (signaled) WakeWaiters();
  }

 private:
  bool m_manualReset;
  bool m_signaled;
};

// An empty name counts as no name, the same as null.
bool IsNamed(LPCSTR name) { return name && *name; }

WaitContext CurrentContext() { return WaitContext{GetCurrentThreadId(), 0}; }

}  // namespace
}  // namespace tvplatform

using namespace tvplatform;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (IsNamed(name)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  try {
    auto mutex = std::make_shared<MutexObject>();
    if (initialOwner) {
      std::lock_guard guard(mutex->Lock());
      // Taken before the handle exists, so no other thread can get the mutex ahead of its creator.
      mutex->Acquire(CurrentContext());
    }
    HANDLE handle = InsertHandle(mutex);
    // Clears any older error, so a caller that checks the last error after a successful creation
    // does not misread it.
    SetLastError(ERROR_SUCCESS);
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL ReleaseMutex(HANDLE handle) {
  // This shared pointer must outlive Release, whose lock guard still uses the object after its
  // entry in the owned list is erased.
  auto mutex = LookupHandleAs<MutexObject>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return mutex->Release(GetCurrentThreadId());
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (IsNamed(name)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  try {
    HANDLE handle = InsertHandle(std::make_shared<EventObject>(manualReset, initialState));
    SetLastError(ERROR_SUCCESS);
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

static BOOL SetEventState(HANDLE handle, bool signaled) {
  auto event = LookupHandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set(signaled);
  return TRUE;
}

BOOL SetEvent(HANDLE handle) { return SetEventState(handle, true); }

BOOL ResetEvent(HANDLE handle) { return SetEventState(handle, false); }

// Every lock of the component comes through here: no lists are built for the one object.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // Keeps the object alive for the whole wait, even if another thread closes the handle.
  auto object = LookupHandleAs<WaitableObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  WaitableObject* objects[] = {object.get()};
  try {
    return WaitForObjects(objects, false, milliseconds, CurrentContext());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return WAIT_FAILED;
  }
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) {
  // The limit of 64 keeps the results apart: the highest index gives 0x3F, below WAIT_ABANDONED_0
  // at 0x80, and 0x80 + 63 is 0xBF, below WAIT_TIMEOUT at 0x102.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  try {
    WaitList list;
    DWORD error = list.Resolve(count, handles, waitAll);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return WAIT_FAILED;
    }
    return WaitForObjects(list.objects, waitAll, milliseconds, CurrentContext());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return WAIT_FAILED;
  }
}

// ---- Critical sections -----------------------------------------------------------------------

namespace {

// Lives in the section's opaque bytes. Recursion is counted here so that a leave by a thread
// that does not hold the section is recognised and ignored.
struct Section {
  pthread_mutex_t mutex;
  // Atomic because HeldByCaller reads it without the mutex; count needs no such care, as just the
  // holder touches it.
  std::atomic<DWORD> owner;
  uint32_t count;
};

// The section is built inside the caller's bytes, so growth beyond their size or alignment must
// stop the build.
static_assert(sizeof(Section) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(Section) <= alignof(CRITICAL_SECTION));

Section& SectionOf(LPCRITICAL_SECTION section) {
  // Valid only between InitializeCriticalSection and DeleteCriticalSection, while a Section lives
  // in these bytes.
  return *std::launder(reinterpret_cast<Section*>(section->opaque));
}

// Only the owner ever stores its own id, so seeing it means this thread holds the section.
bool HeldByCaller(const Section& section, DWORD self) {
  // Relaxed order is enough: the question is just whether the id is this thread's own, and the
  // mutex orders the protected data.
  return section.owner.load(std::memory_order_relaxed) == self;
}

void TakeOwnership(Section& section, DWORD self) {
  section.owner.store(self, std::memory_order_relaxed);
  section.count = 1;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  auto* fresh = new (section->opaque) Section;
  pthread_mutex_init(&fresh->mutex, nullptr);
  fresh->owner.store(0, std::memory_order_relaxed);
  fresh->count = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  Section& s = SectionOf(section);
  DWORD self = GetCurrentThreadId();
  // The mutex is not set up as recursive, so a second entry by the holder must be counted here and
  // not reach the lock below.
  if (HeldByCaller(s, self)) {
    ++s.count;
    return;
  }
  pthread_mutex_lock(&s.mutex);
  TakeOwnership(s, self);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  Section& s = SectionOf(section);
  DWORD self = GetCurrentThreadId();
  if (HeldByCaller(s, self)) {
    ++s.count;
    return TRUE;
  }
  // Any failure, a busy mutex included, is reported as not entered and leaves owner and count
  // untouched.
  if (pthread_mutex_trylock(&s.mutex) != 0) return FALSE;
  TakeOwnership(s, self);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  Section& s = SectionOf(section);
  if (!HeldByCaller(s, GetCurrentThreadId())) return;
  if (--s.count > 0) return;
  // Must come before the unlock; afterwards it could wipe out the id of the thread that enters
  // next.
  s.owner.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&s.mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  Section& s = SectionOf(section);
  // No thread may hold or wait for the section here, and it must be initialized again before
  // further use.
  pthread_mutex_destroy(&s.mutex);
  s.~Section();
}
