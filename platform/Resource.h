// Module resources: string tables and icon groups. A library has no resource section here, so
// it hands the platform a table of its resources (usually generated from data files at build
// time) for its module handle; LoadStringA and LoadImageA then find them by handle and id.
#pragma once

#include <vector>

#include "platform/Types.h"

// One string of a module's string table.
struct TvStringResource {
  UINT id;
  const char* text;
};

// One image of an icon group: width x height pixels, each an index into the group's palette
// of 16 colours (0x00RRGGBB), or kTvTransparentPixel where the icon's mask lets the
// background show.
inline constexpr BYTE kTvTransparentPixel = 0xFF;
struct TvIconImage {
  LONG width;
  LONG height;
  const BYTE* pixels;  // width * height entries, row by row from the top
};

struct TvIconResource {
  UINT id;
  const DWORD* palette;  // 16 colours
  const TvIconImage* images;
  UINT imageCount;
};

struct TvModuleResources {
  const TvStringResource* strings;
  UINT stringCount;
  const TvIconResource* icons;
  UINT iconCount;
};

// Makes the table the resources of module (null: the main program) until unregistered; the
// table is kept by pointer. A module registered again gets the new table. FALSE for a null
// table.
TV_PLATFORM_API BOOL TvRegisterModuleResources(HMODULE module, const TvModuleResources* table);
TV_PLATFORM_API void TvUnregisterModuleResources(HMODULE module);

// The string id of module (null: the main program) into buffer: at most cchBufferMax - 1
// characters and a NUL. Returns the number of characters copied; 0 (buffer[0] = NUL when there
// is room) for a missing string or module, and 0 for a null buffer or a size below 1.
TV_PLATFORM_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int cchBufferMax);

#define MAKEINTRESOURCEA(id) \
  (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;

// An icon of an icon group, by integer id (MAKEINTRESOURCEA), at cx x cy pixels: the group's
// image of that size, else its nearest one scaled (nearest neighbour). cx or cy 0: the
// group's first image's size (with LR_DEFAULTSIZE: the SM_CXICON metrics). Null for another
// type, a name that is no integer id, or a missing module or group. The icon belongs to the
// caller (DestroyIcon).
TV_PLATFORM_API HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy,
                                  UINT flags);
// An icon of width x height from 32-bit pixels (0x00RRGGBB) and a mask (non-zero: transparent),
// both width * height entries. Null for a size outside 1..256 or null data.
TV_PLATFORM_API HICON TvCreateIcon(LONG width, LONG height, const DWORD* pixels, const BYTE* mask);
// FALSE for a handle that is no live icon.
TV_PLATFORM_API BOOL DestroyIcon(HICON icon);
// The icon's size, pixels and mask (mask 1: transparent). FALSE for a handle that is no live
// icon.
TV_PLATFORM_API BOOL TvGetIconBits(HICON icon, LONG* width, LONG* height,
                                   std::vector<DWORD>* pixels, std::vector<BYTE>* mask);
