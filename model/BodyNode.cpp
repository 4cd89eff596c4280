// Navigation in the message tree, shared by the body view and its writer.
#include "model/BodyNode.h"

#include <cctype>
#include <cstring>

namespace body_node {
namespace {

// Finds, and on request creates, the header list, the content and single field values inside a
// message tree of nested lists. Both field lookups get the list at child 0 through
// PrepareHeaderList, walk its entries in order and return a pointer to the first match's value, so
// a later duplicate stays hidden. Without create nothing in the tree changes and a miss gives
// null.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  // Equal only when both strings ended together: "to" against "total" stops at the terminator and
  // 't', so a prefix does not match.
  return *a == *b;
}

bool IsFieldEntry(const CHeaderValue& entry) {
  return entry.kind == HeaderValueKind::List && entry.list().size() >= 2 &&
         entry.list()[0].kind == HeaderValueKind::Text;
}

// The header list, made with create; null when there is none.
CHeaderValue* PrepareHeaderList(CHeaderValue& node, bool create) {
  if (node.kind != HeaderValueKind::List) return nullptr;
  if (node.list().empty()) {
    if (!create) return nullptr;
    node.list().push_back(CHeaderValue());
  }
  CHeaderValue& fields = node.list()[0];
  if (fields.kind != HeaderValueKind::List && create) fields.SetKind(HeaderValueKind::List);
  return fields.kind == HeaderValueKind::List ? &fields : nullptr;
}

}  // namespace

CHeaderValue* GetContent(CHeaderValue& node, CHeaderValue** flag, bool create) {
  if (node.kind != HeaderValueKind::List) return nullptr;
  auto& children = node.list();
  if (children.size() < 2 && !create) return nullptr;
  if (create) {
    if (children.empty()) children.push_back(CHeaderValue());
    if (children.size() == 1) children.push_back(CHeaderValue());
    if (children.size() == 2) children.push_back(CHeaderValue(kAsLoaded));
  }
  if (flag && children.size() >= 3) *flag = &children[2];
  return &children[1];
}

CHeaderValue* HeaderList(CHeaderValue& node) { return PrepareHeaderList(node, false); }

CHeaderValue* FindField(CHeaderValue& node, const char* name, bool create) {
  CHeaderValue* fields = PrepareHeaderList(node, create);
  if (!fields) return nullptr;
  for (CHeaderValue& entry : fields->list()) {
    if (IsFieldEntry(entry) && entry.list()[0].text == name) return &entry.list()[1];
  }
  if (!create) return nullptr;
  CHeaderValue entry;
  entry.StartList(CHeaderValue(name));
  entry.list().push_back(CHeaderValue());
  return &fields->list().push_back(std::move(entry)).list()[1];
}

CHeaderValue* FindExtField(CHeaderValue& node, const char* name, bool create) {
  CHeaderValue* fields = PrepareHeaderList(node, create);
  if (!fields) return nullptr;
  for (CHeaderValue& entry : fields->list()) {
    if (!IsFieldEntry(entry) || entry.list()[0].text != "ExtField") continue;
    CHeaderValue& inner = entry.list()[1];
    if (inner.kind != HeaderValueKind::List || inner.list().size() < 2) continue;
    if (EqualNoCase(inner.list()[0].ToText(), name)) return &inner.list()[1];
  }
  if (!create) return nullptr;
  CHeaderValue inner;
  inner.StartList(CHeaderValue(name));
  inner.list().push_back(CHeaderValue());
  CHeaderValue entry;
  entry.StartList(CHeaderValue("ExtField"));
  entry.list().push_back(std::move(inner));
  CHeaderValue& value = fields->list().push_back(std::move(entry)).list()[1].list()[1];
  value.SetKind(HeaderValueKind::Stream);
  return &value;
}

}  // namespace body_node
