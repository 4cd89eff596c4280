// Unfolding of header texts that hold encoded words ("=?charset?X?text?=").
#include "model/CMimeBodyWords.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

// A whole encoded word ("=?", two more "?", the closing "?=") starts at pos; folds inside it
// are allowed, other blanks are not. An unfinished word is plain text.
bool StartsCompleteWord(const std::string& text, size_t pos) {
  if (text.compare(pos, 2, "=?") != 0) return false;
  int marks = 0;
  for (size_t i = pos + 2; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      while (i + 1 < text.size() && IsSpace(text[i + 1])) ++i;
      continue;
    }
    if (IsBlank(c)) return false;
    if (c != '?') continue;
    if (marks >= 2 && i + 1 < text.size() && text[i + 1] == '=') return true;
    ++marks;
  }
  return false;
}

}  // namespace

std::string UnfoldEncodedWords(const std::string& text, bool joinWords, bool keepOtherFolds) {
  std::string out;
  out.reserve(text.size());
  bool inWord = false;
  bool lastWasWord = false;  // the text so far ends with a whole encoded word
  int marks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!inWord && StartsCompleteWord(text, i)) {
      inWord = true;
      marks = 0;
      out += "=?";
      ++i;
      continue;
    }
    if (inWord && c == '?') {
      if (marks >= 2 && i + 1 < text.size() && text[i + 1] == '=') {
        inWord = false;
        lastWasWord = true;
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
      lastWasWord = false;
      continue;
    }
    // A run of blanks and line ends outside a word.
    size_t end = i;
    std::string blanks;
    while (end < text.size() && IsSpace(text[end])) {
      if (IsBlank(text[end])) blanks += text[end];
      ++end;
    }
    bool betweenWords = lastWasWord && out.size() >= 2 && out.compare(out.size() - 2, 2, "?=") == 0 &&
                        StartsCompleteWord(text, end);
    if (betweenWords)
      out += joinWords ? "" : " ";
    else
      out += keepOtherFolds ? text.substr(i, end - i) : blanks;
    lastWasWord = betweenWords && joinWords;
    i = end - 1;
  }
  return out;
}
