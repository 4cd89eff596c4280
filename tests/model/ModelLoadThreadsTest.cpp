// Loads on several threads and loads started inside a load: ten loads hold the ten parser
// instances while an eleventh waits at the lowest priority and gets its own back; a load
// started from a window message dispatched during another load on the same thread takes
// another instance and leaves the outer load intact, as does a stored field read there; two
// threads reading stored fields of one decoder leave it ready for its next load.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

std::string Message(const std::string& subject) {
  return "Subject: " + subject + "\r\nTo: someone@example.org\r\n\r\nbody of " + subject +
         "\r\n.\r\n";
}

// Holds every reader at its first Read until opened.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  void WaitFor(int readers) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_waiting >= readers; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_waiting = 0;
  bool m_open = false;
};

// A memory stream that runs a hook at its first Read, before giving any byte.
class HookedStream : public CISSHelper {
 public:
  template <class Hook>
  HookedStream(const std::string& text, Hook hook) : CISSHelper(true), m_hook(hook) {
    CISSHelper::Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (m_hook) {
      auto hook = std::move(m_hook);
      m_hook = nullptr;
      hook();
    }
    return CISSHelper::Read(pv, cb, pcbRead);
  }

 private:
  std::function<void()> m_hook;
};

template <class Hook>
CComPtr<IStream> Hooked(const std::string& text, Hook hook) {
  return CComPtr<IStream>(new HookedStream(text, hook));
}

constexpr UINT kProbe = 0x8011;
std::atomic<int> g_priorityInWait{THREAD_PRIORITY_ERROR_RETURN};

LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kProbe) {
    g_priorityInWait = GetThreadPriority(GetCurrentThread());
    return 0;
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

TEST(ModelLoadThreads, TenLoadsRunTheEleventhWaitsLowAndGetsItsPriorityBack) {
  constexpr int kHolders = 10;
  Gate gate;
  std::vector<HRESULT> results(kHolders + 1, E_UNEXPECTED);
  std::vector<std::string> subjects(kHolders + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kHolders; ++i) {
    threads.emplace_back([&, i] {
      Decoder d;
      results[i] = d.persist->Load(Hooked(Message("held " + std::to_string(i)), [&] { gate.Arrive(); }));
      subjects[i] = d.Get(&IMimeDecoder::get_Subject);
    });
  }
  gate.WaitFor(kHolders);  // every instance is held by a load inside its Read

  std::atomic<HWND> window{nullptr};
  std::atomic<bool> done{false};
  int priorityAfter = THREAD_PRIORITY_ERROR_RETURN;
  threads.emplace_back([&] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    HWND own = CreateMessageWindow(ProbeProc);
    window = own;
    Decoder d;
    results[kHolders] = d.Load(Message("eleventh"));
    priorityAfter = GetThreadPriority(GetCurrentThread());
    subjects[kHolders] = d.Get(&IMimeDecoder::get_Subject);
    done = true;
    DestroyWindow(own);
  });
  while (!window) Sleep(1);
  // The waiting load reports its priority from a message it dispatches while it waits; the
  // first round over the instances dispatches before the priority goes down, so ask again.
  int seen = THREAD_PRIORITY_ERROR_RETURN;
  for (int probe = 0; probe < 1000 && seen != THREAD_PRIORITY_LOWEST; ++probe) {
    g_priorityInWait = THREAD_PRIORITY_ERROR_RETURN;
    ASSERT_TRUE(PostMessageA(window, kProbe, 0, 0));
    while (g_priorityInWait == THREAD_PRIORITY_ERROR_RETURN) Sleep(1);
    seen = g_priorityInWait;
  }
  EXPECT_EQ(seen, THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(done) << "no instance is free yet";

  gate.Open();
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kHolders; ++i) {
    EXPECT_EQ(results[i], S_OK) << i;
    EXPECT_EQ(subjects[i], "held " + std::to_string(i));
  }
  EXPECT_EQ(results[kHolders], S_OK);
  EXPECT_EQ(subjects[kHolders], "eleventh");
  EXPECT_EQ(priorityAfter, THREAD_PRIORITY_ABOVE_NORMAL);
}

// What a window message dispatched inside the outer load's Read does.
struct Reentry {
  Decoder* outer = nullptr;
  HRESULT innerResult = E_UNEXPECTED;
  std::string innerSubject;
  std::string innerBody;
  VARTYPE outerDateType = VT_ERROR;
};
Reentry* g_reentry = nullptr;
constexpr UINT kLoadAnother = 0x8012;

LRESULT ReentryProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg != kLoadAnother) return DefWindowProcA(hwnd, msg, w, l);
  Decoder inner;
  g_reentry->innerResult = inner.Load(Message("inner"));
  g_reentry->innerSubject = inner.Get(&IMimeDecoder::get_Subject);
  g_reentry->innerBody = ValueOf(inner.Body());
  // A stored field of the decoder whose load is waiting: its nested parse keeps that load's
  // input as it was.
  CComVariant date;
  g_reentry->outer->face->get_Date(&date);
  g_reentry->outerDateType = date.vt;
  return 0;
}

void DispatchPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST(ModelLoadThreads, LoadFromAMessageDispatchedDuringALoadTakesAnotherInstance) {
  std::thread worker([] {
    HWND window = CreateMessageWindow(ReentryProc);
    Decoder outer;
    outer->m_Date.SetKind(HeaderValueKind::Stream);
    outer->m_Date.AppendText("Mon, 1 Jan 2024 10:00:00 +0000");
    Reentry reentry;
    reentry.outer = &outer;
    g_reentry = &reentry;
    const std::string text = "Subject: outer\r\nX-Long: " + std::string(20000, 'x') +
                             "\r\n\r\nouter body\r\n.\r\n";
    HRESULT hr = outer.persist->Load(Hooked(text, [window] {
      PostMessageA(window, kLoadAnother, 0, 0);
      DispatchPending();
    }));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(outer.Get(&IMimeDecoder::get_Subject), "outer");
    EXPECT_EQ(ValueOf(outer.Body()), "outer body\r\n");
    EXPECT_EQ(outer->m_pInput, nullptr);
    EXPECT_EQ(reentry.innerResult, S_OK);
    EXPECT_EQ(reentry.innerSubject, "inner");
    EXPECT_EQ(reentry.innerBody, "body of inner\r\n");
    EXPECT_EQ(reentry.outerDateType, VT_DATE);
    g_reentry = nullptr;
    DestroyWindow(window);
  });
  worker.join();
}

// Loads nested on one thread, each started inside the one before (as from a message dispatched
// while it reads): ten take the ten instances, the eleventh can never have one and fails at
// once with its reason instead of waiting for ever; the ten complete.
TEST(ModelLoadThreads, ALoadWithEveryInstanceHeldLowerOnItsThreadFails) {
  constexpr int kLevels = 11;
  HRESULT results[kLevels];
  std::string subjects[kLevels];
  std::string lastError;
  std::function<void(int)> loadLevel = [&](int level) {
    Decoder d;
    auto hook = [&, level] {
      if (level + 1 < kLevels) loadLevel(level + 1);
    };
    ClearError();
    results[level] = d.persist->Load(Hooked(Message("level " + std::to_string(level)), hook));
    if (level == kLevels - 1) lastError = ErrorText();
    subjects[level] = d.Get(&IMimeDecoder::get_Subject);
  };
  loadLevel(0);
  for (int level = 0; level < kLevels - 1; ++level) {
    EXPECT_EQ(results[level], S_OK) << level;
    EXPECT_EQ(subjects[level], "level " + std::to_string(level));
  }
  EXPECT_EQ(results[kLevels - 1], E_ABORT);
  EXPECT_EQ(lastError, "no parser instance available");
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

// Each thread's nested parses give back the parse state they found once they hold the
// decoder's mutex, so reads on two threads at once never leave the decoder mid-parse, which
// would make its next load keep the old body.
TEST(ModelLoadThreads, StoredFieldReadsOnTwoThreadsLeaveTheDecoderReadyToLoad) {
  Decoder d;
  using Getter = HRESULT (IMimeDecoder::*)(VARIANT*);
  const std::vector<Getter> first = {&IMimeDecoder::get_From, &IMimeDecoder::get_Date,
                                     &IMimeDecoder::get_ReplyTo, &IMimeDecoder::get_BCC};
  const std::vector<Getter> second = {&IMimeDecoder::get_To, &IMimeDecoder::get_CC,
                                      &IMimeDecoder::get_Sender, &IMimeDecoder::get_ResentFrom};
  for (int round = 0; round < 200; ++round) {
    const std::string n = std::to_string(round);
    ASSERT_EQ(d.Load("From: a" + n + "@x.test\r\nTo: b@x.test\r\nCC: c@x.test\r\n"
                     "Reply-To: r@x.test\r\nSender: s@x.test\r\nBCC: d@x.test\r\n"
                     "Resent-From: e@x.test\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n"
                     "body " + n + "\r\n.\r\n"),
              S_OK);
    ASSERT_EQ(BodyText(d), "body " + n + "\r\n") << "round " << round;
    std::atomic<int> ready{0};
    auto reader = [&](const std::vector<Getter>& getters) {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      for (Getter get : getters) {
        CComVariant v;
        (d.face->*get)(&v);
      }
    };
    std::thread one(reader, std::cref(first));
    std::thread two(reader, std::cref(second));
    one.join();
    two.join();
    ASSERT_FALSE(d->m_bInternalParse) << "round " << round;
    ASSERT_TRUE(d->m_bDeferFields) << "round " << round;
    ASSERT_EQ(d->m_pInternalTarget, nullptr) << "round " << round;
  }
}

}  // namespace
