// A stand-in for the decoder that owns a tree, for tests of the header views: it counts the
// modified notices and the references the views hold on it.
#pragma once

#include <string>

#include "model/IBodyOwner.h"

class FakeViewOwner : public IBodyOwner {
 public:
  void OwnerAddRef() override { ++refs; }
  void OwnerRelease() override { --refs; }
  void SetModified() override { ++modified; }
  std::string GetOwnerCharset() override { return ""; }
  bool GetInterpretEmbeddedMails() override { return false; }
  void SetInterpretEmbeddedMails(bool) override {}
  LONG GetParentDepth() override { return 0; }

  int refs = 0;
  int modified = 0;
};
