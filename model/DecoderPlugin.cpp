// Loads the decoder plug-in once per process. LoadLibraryA looks beside the calling module
// (the component) and then on the loader's path, which excludes the current directory, so a
// file planted in the working folder is never run as the plug-in.
#include "model/DecoderPlugin.h"

#include "platform/Module.h"

DecoderPlugin FindDecoderPlugin() {
  DecoderPlugin plugin;
  plugin.module = LoadLibraryA("TessaPlg.dll");
  if (!plugin.module) return plugin;
  FARPROC entry = GetProcAddress(plugin.module, "SnapIn_OnLoaded");
  plugin.onLoaded = reinterpret_cast<void (*)(IMimeDecoder*)>(entry);
  return plugin;
}

const DecoderPlugin& LoadDecoderPlugin() {
  static const DecoderPlugin plugin = FindDecoderPlugin();
  return plugin;
}
