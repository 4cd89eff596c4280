// Unfolding stored header texts whose encoded words a long put folded apart: joined for
// reading, kept apart by one blank for storing; unfinished words and other text untouched.
#include <gtest/gtest.h>

#include "model/CMimeBodyWords.h"

namespace {

TEST(ModelTreeWords, UnfoldsAndJoinsOnlyWholeWords) {
  struct Case {
    const char* stored;
    bool joinWords;
    bool keepOtherFolds;
    const char* expected;
  } cases[] = {
      {"=?a?Q?one?=\r\n\t=?a?Q?two?=", true, false, "=?a?Q?one?==?a?Q?two?="},
      {"=?a?Q?one?=\r\n\t=?a?Q?two?=", false, false, "=?a?Q?one?= =?a?Q?two?="},
      {"=?a?Q?on\r\n\te?=", true, false, "=?a?Q?one?="},
      {"=?a?Q?caf=E9?= =?a?Q?unterminated", true, true, "=?a?Q?caf=E9?= =?a?Q?unterminated"},
      {"=?a?Q?unterminated and more", true, false, "=?a?Q?unterminated and more"},
      {"plain\r\n text", true, false, "plain text"},
      {"plain\r\n text", true, true, "plain\r\n text"},
      {"=?a?Q?x?= plain =?a?Q?y?=", true, false, "=?a?Q?x?= plain =?a?Q?y?="},
      {"\"=?a?Q?x?=\r\n\t=?a?Q?y?=\"", true, false, "\"=?a?Q?x?==?a?Q?y?=\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnfoldEncodedWords(c.stored, c.joinWords, c.keepOtherFolds), c.expected) << c.stored;
}

}  // namespace
