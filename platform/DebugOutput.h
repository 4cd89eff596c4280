// Debug output (OutputDebugStringA) to a replaceable sink. By default the text goes to stderr
// only when the environment has TV_DEBUG_OUTPUT=1; tests install a capture instead.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Types.h"

// Sends the text as it stands (no line break is added); a null text sends nothing.
TV_PLATFORM_API void OutputDebugStringA(LPCSTR text);

// Receives every text sent; it may be called from any thread and must not block for long.
using DebugOutputSink = std::function<void(const char* text)>;

// Installs a sink (an empty one restores the default) and returns the one it replaces.
TV_PLATFORM_API DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Collects debug output while it lives, then puts the previous sink back. The collected text
// is shared with the installed sink, so a late call from another thread stays safe.
class DebugOutputCapture {
 public:
  DebugOutputCapture() : m_state(std::make_shared<State>()) {
    m_previous = SetDebugOutputSink([state = m_state](const char* text) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->text += text;
    });
  }
  ~DebugOutputCapture() { SetDebugOutputSink(std::move(m_previous)); }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  std::string Text() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->text;
  }

 private:
  struct State {
    std::mutex mutex;
    std::string text;
  };
  std::shared_ptr<State> m_state;
  DebugOutputSink m_previous;
};
