// Header texts with encoded words folded apart, as the encoder leaves a long text: it folds
// every few dozen characters, also inside a word. The views store such texts unfolded and
// read them unfolded, so a long name reads back as it was put.
#pragma once

#include <string>

// The text without line ends: a fold inside an encoded word goes with its blanks (a word holds
// none); one elsewhere leaves its blanks (with keepOtherFolds, blanks and line ends outside
// words stay as they are). With joinWords the blanks between two adjacent encoded words go
// too (they are no part of the text, RFC 2047); without, they become one blank.
std::string UnfoldEncodedWords(const std::string& text, bool joinWords, bool keepOtherFolds = false);
