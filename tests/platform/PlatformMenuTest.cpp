// The popup-menu model: items inserted by position or before a command, separators, states,
// the default item, and reads of texts and ids.
#include <gtest/gtest.h>

#include <string>

#include "platform/Menu.h"

namespace {

// Builds small popup menus and checks them after each change, addressing items by position or by
// command id. The steps within a test depend on one another, since an insert shifts the positions
// that later lines use. TextAt reads a text by position.
std::string TextAt(HMENU menu, UINT position) {
  // Zeroed, so a lookup that writes nothing yields an empty string.
  char text[32] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

}  // namespace

TEST(PlatformMenu, InsertByPositionAndByCommand) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 10, "ten"));
  EXPECT_TRUE(InsertMenuA(menu, 9, MF_BYPOSITION | MF_STRING, 30, "thirty"))
      << "past the end appends";
  // By command, the new item goes in front of item 30, giving ten, twenty, thirty; the separator
  // then takes position 1 and moves the last two on.
  EXPECT_TRUE(InsertMenuA(menu, 30, MF_BYCOMMAND | MF_STRING, 20, "twenty"));
  EXPECT_TRUE(InsertMenuA(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  // A string item needs a text; the refusal leaves the count at 4.
  EXPECT_FALSE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 40, nullptr));
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(TextAt(menu, 0), "ten");
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(menu, 1), 0u);
  EXPECT_EQ(TextAt(menu, 2), "twenty");
  EXPECT_EQ(GetMenuItemID(menu, 3), 30u);
  EXPECT_EQ(GetMenuItemID(menu, 4), static_cast<UINT>(-1));
  char cut[4];
  // Four bytes hold three characters and the terminator, and the result counts only the
  // characters. With no buffer the call returns the full length, 6.
  EXPECT_EQ(GetMenuStringA(menu, 30, cut, sizeof cut, MF_BYCOMMAND), 3);
  EXPECT_STREQ(cut, "thi");
  EXPECT_EQ(GetMenuStringA(menu, 30, nullptr, 0, MF_BYCOMMAND), 6);
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_FALSE(InsertMenuA(menu, 0, MF_BYPOSITION, 1, "gone"));
}

TEST(PlatformMenu, StatesAndTheDefaultItem) {
  HMENU menu = CreatePopupMenu();
  InsertMenuA(menu, 0, MF_BYPOSITION, 1, "one");
  InsertMenuA(menu, 1, MF_BYPOSITION | MF_GRAYED, 2, "two");
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_GRAYED);
  // The result is the state before the call, so this gives grayed and the next call gives 0 for
  // enabled.
  EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 2, MF_BYCOMMAND | MF_DISABLED), 0u);
  EXPECT_EQ(GetMenuState(menu, 2, MF_BYCOMMAND), MF_DISABLED);
  EXPECT_EQ(EnableMenuItem(menu, 7, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), static_cast<UINT>(-1));
  EXPECT_TRUE(SetMenuDefaultItem(menu, 1, TRUE));
  // FALSE asks for the command id and TRUE for the position. Item "two" has id 2 and stands at
  // position 1 until the insert below moves it to position 2.
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 2u);
  InsertMenuA(menu, 0, MF_BYPOSITION, 3, "three");  // the default moves with its item
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 2u);
  EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION) & MF_DEFAULT, MF_DEFAULT);
  EXPECT_FALSE(SetMenuDefaultItem(menu, 9, TRUE));
  // Minus one clears the default.
  EXPECT_TRUE(SetMenuDefaultItem(menu, static_cast<UINT>(-1), TRUE));
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), static_cast<UINT>(-1));
  DestroyMenu(menu);
}
