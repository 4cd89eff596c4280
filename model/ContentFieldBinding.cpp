// Binding of the content views to their field value.
#include "model/ContentFieldBinding.h"

#include "model/BodyNode.h"
#include "model/CMimeBody.h"

ContentFieldBinding::~ContentFieldBinding() {
  if (m_pBody) static_cast<IMimeBody*>(m_pBody)->Release();
}

void ContentFieldBinding::Bind(CHeaderValue* value, CMimeBody* body, const char* fieldName) {
  m_pValue = value;
  if (value) m_watch = value->Watch();
  if (body) static_cast<IMimeBody*>(body)->AddRef();
  if (m_pBody) static_cast<IMimeBody*>(m_pBody)->Release();
  m_pBody = body;
  m_fieldName = fieldName;
}

CHeaderValue* ContentFieldBinding::Live() {
  if (!m_pValue) return nullptr;
  if (!m_watch.expired()) return m_pValue;
  if (!m_pBody || !m_fieldName) return nullptr;
  // Reset in place by the body view (a new list shape): still the entity's field, so the
  // address compares equal; a removed field compares unequal and the view stays lost.
  CHeaderValue* entity = m_pBody->LiveNode();
  if (!entity || body_node::FindField(*entity, m_fieldName, false) != m_pValue) return nullptr;
  m_watch = m_pValue->Watch();
  return m_pValue;
}
