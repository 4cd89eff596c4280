// The debug-output sink. The sink is copied under the lock and called outside it, so a sink
// may itself write debug output, and a sink being replaced finishes its current call.
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

bool StderrWanted() {
  static const bool wanted = [] {
    const char* value = std::getenv("TV_DEBUG_OUTPUT");
    return value && std::strcmp(value, "1") == 0;
  }();
  return wanted;
}

void DefaultSink(const char* text) {
  if (!StderrWanted()) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

class SinkSlot {
 public:
  std::shared_ptr<const DebugOutputSink> Get() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sink;
  }
  DebugOutputSink Exchange(DebugOutputSink sink) {
    auto next = sink ? std::make_shared<const DebugOutputSink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<const DebugOutputSink> previous = std::exchange(m_sink, std::move(next));
    return previous ? *previous : DebugOutputSink();
  }

 private:
  std::mutex m_mutex;
  std::shared_ptr<const DebugOutputSink> m_sink;  // null: the default sink
};

// Never destroyed: static destructors elsewhere may still write debug output.
SinkSlot& Slot() {
  static auto* slot = new SinkSlot;
  return *slot;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::shared_ptr<const DebugOutputSink> sink = Slot().Get();
  if (sink) (*sink)(text);
  else DefaultSink(text);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) { return Slot().Exchange(std::move(sink)); }
