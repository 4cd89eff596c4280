// The platform's icon object behind HICON, shared by the icon and image-list files.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace tv_icon {

struct Icon {
  LONG width = 0;
  LONG height = 0;
  std::vector<DWORD> pixels;  // 0x00RRGGBB, row by row
  std::vector<BYTE> mask;     // 1: transparent
};

inline constexpr LONG kMaxIconSide = 256;

// A new live icon handle for the icon (null when it cannot be stored).
HICON Adopt(Icon&& icon);
// A copy of a live icon; false for a handle that is none.
bool CopyOf(HICON handle, Icon& out);
// The icon scaled to width x height by nearest neighbour.
Icon Scaled(const Icon& icon, LONG width, LONG height);

}  // namespace tv_icon
