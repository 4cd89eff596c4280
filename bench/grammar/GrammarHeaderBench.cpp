// Parse time of headers with many lines: each field entry is appended to the header list as it
// is reduced, so the time per line should stay flat as the header grows (a copy of the list per
// reduction would make it grow with the line count). Prints the time per line for each size.
#include <chrono>
#include <cstdio>
#include <string>

#include "GrammarHarness.h"

namespace {

std::string Header(int lines) {
  std::string script;
  script.reserve(static_cast<size_t>(lines) * 48);
  for (int i = 0; i < lines; ++i)
    script += "ExtField=\"X-Line-" + std::to_string(i) + "\" FIELDCONTENT=~\"value\" ";
  return script + "BEGIN_TEXT_BODY TEXT=\"body\\n\"";
}

}  // namespace

int main() {
  std::printf("%8s %12s %14s\n", "lines", "seconds", "us per line");
  for (int lines : {5000, 10000, 20000, 40000, 80000}) {
    const std::string script = Header(lines);
    const auto start = std::chrono::steady_clock::now();
    const GrammarRun run = RunGrammar(script);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.result != 0) {
      std::printf("parse failed at %d lines\n", lines);
      return 1;
    }
    std::printf("%8d %12.3f %14.3f\n", lines, seconds, seconds * 1e6 / lines);
  }
  return 0;
}
