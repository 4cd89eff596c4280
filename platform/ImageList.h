// Image lists: equal-sized icons in one list, as a host's tree shows them, and their stream
// form (ImageList_Write / ImageList_Read), a format of our own:
//   "TVIL", version (2 bytes, 1), flags (2), width (4), height (4), count (4),
//   then per image width * height pixels (4 bytes each, 0x00RRGGBB) and width * height mask
//   bytes (1: transparent); every number little-endian.
#pragma once

#include "platform/Stream.h"
#include "platform/Types.h"

struct TvImageList;
using HIMAGELIST = TvImageList*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;

// A new empty list of cx x cy images (1..256 each); null otherwise. initial and grow are
// allocation hints.
TV_PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// FALSE for a handle that is no live list.
TV_PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list);
// index -1 appends the icon (scaled to the list's size), an index in the list replaces that
// image. The image's index, or -1 for a bad list, icon or index.
TV_PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
// 0 for a bad list.
TV_PLATFORM_API int ImageList_GetImageCount(HIMAGELIST list);
TV_PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// A new icon of image index (the caller destroys it); null for a bad list or index.
TV_PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
// The list in the stream form above at the stream's position. FALSE when a write fails.
TV_PLATFORM_API BOOL ImageList_Write(HIMAGELIST list, IStream* stream);
// A new list from the stream form at the stream's position. Null for a wrong magic or
// version, a size or count out of range, or a stream that ends early; nothing is read past
// what the header announces.
TV_PLATFORM_API HIMAGELIST ImageList_Read(IStream* stream);
