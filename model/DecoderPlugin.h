// The optional plug-in "TessaPlg.dll" and its entry "SnapIn_OnLoaded", which every decoder
// calls after each load. The module is looked for once per process, only beside the component
// and on the system's library path, never in the current directory.
#pragma once

#include "platform/Types.h"

struct IMimeDecoder;

struct DecoderPlugin {
  HMODULE module = nullptr;
  void (*onLoaded)(IMimeDecoder* decoder) = nullptr;
};

// The process's plug-in, loaded on the first call and kept until the process ends; both
// members are null when the module or its entry is missing.
const DecoderPlugin& LoadDecoderPlugin();

// One search for the plug-in, as LoadDecoderPlugin makes it the first time.
DecoderPlugin FindDecoderPlugin();
