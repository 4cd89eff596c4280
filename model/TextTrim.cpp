// Trimming helpers shared by the mail address and the scanner.
#include "model/TextTrim.h"

void TrimRight(std::string& text, const char* set) {
  size_t last = text.find_last_not_of(set ? set : "");
  text.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimLeft(std::string& text, const char* set) {
  size_t first = text.find_first_not_of(set ? set : "");
  text.erase(0, first == std::string::npos ? text.size() : first);
}

void Trim(std::string& text, const char* set) {
  TrimRight(text, set);
  TrimLeft(text, set);
}
