// The persistence base of the decoder and the body view: IPersistStream and IPersistStreamInit
// over one dirty flag. The base answers IsDirty and GetSizeMax; the derived class supplies
// GetClassID, Load, Save and InitNew, and one override serves both interfaces.
#pragma once

#include "platform/Stream.h"

class IPersistBaseImpl : public IPersistStream, public IPersistStreamInit {
 public:
  // S_OK while a change has not been saved with fClearDirty, else S_FALSE.
  HRESULT IsDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  HRESULT GetSizeMax(ULARGE_INTEGER* /*pcbSize*/) override { return E_NOTIMPL; }

  // Set by the change notification, cleared by a completed save with fClearDirty.
  bool m_bDirty = false;

 protected:
  IPersistBaseImpl() = default;
  ~IPersistBaseImpl() = default;
};
