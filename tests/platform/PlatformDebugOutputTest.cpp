// Debug output: a capture sink sees every text, from every thread, and gives the previous
// sink back when it ends.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/DebugOutput.h"

namespace {

// Writes through OutputDebugStringA and compares what the active capture gathered. Captures nest,
// so the inner one takes the text until its scope ends.
TEST(DebugOutput, CaptureCollectsAndRestores) {
  DebugOutputCapture outer;
  {
    DebugOutputCapture inner;
    OutputDebugStringA("one");
    // A null text must add nothing to the capture.
    OutputDebugStringA(nullptr);
    OutputDebugStringA("\n");
    EXPECT_EQ(inner.Text(), "one\n");
  }
  OutputDebugStringA("two");
  EXPECT_EQ(outer.Text(), "two");
}

TEST(DebugOutput, TextsFromManyThreads) {
  DebugOutputCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) OutputDebugStringA("x");
    });
  for (auto& t : threads) t.join();
  // Four threads with 100 writes each make 400 characters; a lost write would shorten the text.
  EXPECT_EQ(capture.Text(), std::string(400, 'x'));
}

TEST(DebugOutput, SinkMayWriteDebugOutputItself) {
  DebugOutputCapture capture;
  // Replacing the sink returns the old one, which the lambda needs for forwarding.
  DebugOutputSink previous = SetDebugOutputSink(nullptr);
  SetDebugOutputSink([&](const char* text) {
    previous(text);
    if (std::string(text) == "ping") OutputDebugStringA("pong");
  });
  OutputDebugStringA("ping");
  SetDebugOutputSink(previous);
  EXPECT_EQ(capture.Text(), "pingpong");
}

}  // namespace
