// Unfolding of header texts that hold encoded words ("=?charset?X?text?=").
#include "model/CMimeBodyWords.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

}  // namespace

std::string UnfoldEncodedWords(const std::string& text, bool joinWords, bool keepOtherFolds) {
  std::string out;
  out.reserve(text.size());
  bool inWord = false;
  int marks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!inWord && text.compare(i, 2, "=?") == 0) {
      inWord = true;
      marks = 0;
      out += "=?";
      ++i;
      continue;
    }
    if (inWord && c == '?') {
      if (marks >= 2 && i + 1 < text.size() && text[i + 1] == '=') {
        inWord = false;
        out += "?=";
        ++i;
        continue;
      }
      ++marks;
      out += c;
      continue;
    }
    if (inWord) {
      if (!IsSpace(c)) out += c;
      continue;
    }
    if (!IsSpace(c)) {
      out += c;
      continue;
    }
    // A run of blanks and line ends outside a word.
    size_t end = i;
    std::string blanks;
    while (end < text.size() && IsSpace(text[end])) {
      if (IsBlank(text[end])) blanks += text[end];
      ++end;
    }
    bool betweenWords = out.size() >= 2 && out.compare(out.size() - 2, 2, "?=") == 0 &&
                        text.compare(end, 2, "=?") == 0;
    if (betweenWords)
      out += joinWords ? "" : " ";
    else
      out += keepOtherFolds ? text.substr(i, end - i) : blanks;
    i = end - 1;
  }
  return out;
}
