// The binding of a header view to the value of one field of an entity (Content-Type,
// Content-Disposition): the value while it is in the tree. The body view may rebuild the value
// in place; the binding then follows it for as long as it is still that entity's field.
#pragma once

#include <memory>

#include "model/CHeaderValue.h"

class CMimeBody;

class ContentFieldBinding {
 public:
  ContentFieldBinding() = default;
  ~ContentFieldBinding();
  ContentFieldBinding(const ContentFieldBinding&) = delete;
  ContentFieldBinding& operator=(const ContentFieldBinding&) = delete;

  // Binds to the value; body (may be null) is the view of the entity that holds it as the field
  // named fieldName, and is kept alive by a reference.
  void Bind(CHeaderValue* value, CMimeBody* body, const char* fieldName);

  bool IsBound() const { return m_pValue != nullptr; }
  // The value, or null when it has left the tree or was replaced by another.
  CHeaderValue* Live();
  CMimeBody* Body() const { return m_pBody; }

 private:
  CHeaderValue* m_pValue = nullptr;
  std::weak_ptr<void> m_watch;
  CMimeBody* m_pBody = nullptr;
  const char* m_fieldName = nullptr;
};
