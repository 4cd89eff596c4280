// Allocation failures inside a parse: stacks that cannot grow raise the allocator's
// out-of-memory exception (never a quiet result the dispatcher would take for success), and a
// report whose text cannot be built says so. The test program replaces the global operator new
// so a test can make allocations of a given size and up fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "GrammarHarness.h"

namespace {

// 0: no failures; otherwise allocations of this many bytes or more fail.
std::atomic<size_t> failFrom{0};

void* Allocate(size_t size) {
  const size_t limit = failFrom.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// Disarms on every way out of a test.
struct FailureGuard {
  ~FailureGuard() { failFrom = 0; }
};

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

std::string DeepAddress() {
  std::string script = "To ATOM=\"w\"";
  for (int i = 0; i < 600; ++i) script += " . ATOM=\"w\"";
  return script;
}

TEST(GrammarAllocation, StackGrowthFailureThrowsAndReportsNothing) {
  FailureGuard guard;
  bool reported = false;
  GrammarRunOptions options;
  // The values on the stack stay small; only the stack itself needs a block this large.
  options.onScan = [](size_t i) {
    if (i == 0) failFrom = 64 * 1024;
  };
  options.onError = [&reported] {
    failFrom = 0;
    reported = true;
  };
  // A shallow parse needs no block that large.
  EXPECT_EQ(RunGrammar("To ATOM=\"w\" . ATOM=\"w\"", options).result, 0);
  EXPECT_THROW(RunGrammar(DeepAddress(), options), std::bad_alloc);
  failFrom = 0;
  EXPECT_FALSE(reported);
  // The same input parses once memory is there again.
  EXPECT_EQ(RunGrammar(DeepAddress()).result, 0);
}

TEST(GrammarAllocation, ReportTextWithoutMemory) {
  FailureGuard guard;
  GrammarRunOptions options;
  // The error is found at token 2 with no reduction before it, so the report text is the next
  // block to be allocated.
  options.onScan = [](size_t i) {
    if (i == 2) failFrom = 16;
  };
  options.onError = [] { failFrom = 0; };
  const GrammarRun run = RunGrammar("Date Date_WeekDay=#2 INTEGER=#2 Date_Month=#1", options);
  EXPECT_EQ(run.trace,
            "yyerror \"parse error; also virtual memory exceeded\" at Number 2\nresult 1\n");
}

}  // namespace
