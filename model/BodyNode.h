// Accessors of the message tree: a BodyNode is a List [header list or None, content, stored-
// decoded flag]; a FieldEntry is a List [Text name, value]. They hand out a pointer into the
// tree or null, never the shared empty value, so nobody can write into it.
#pragma once

#include "model/CHeaderValue.h"

namespace body_node {

// Values of the stored-decoded flag child: 0 as loaded; otherwise what the content holds.
constexpr LONG kAsLoaded = 0;
constexpr LONG kDecodedBytes = 1;
constexpr LONG kDecodedWide = 2;

// The content child (child 1); with create the node is completed to three children first.
// flag receives child 2 when the node has one.
CHeaderValue* GetContent(CHeaderValue& node, CHeaderValue** flag, bool create);
// The value of the field with exactly this name, or null; create appends [name, None].
CHeaderValue* FindField(CHeaderValue& node, const char* name, bool create);
// The value of the extension field of this name (case ignored), or null; create appends
// [ExtField, [name, empty Stream]].
CHeaderValue* FindExtField(CHeaderValue& node, const char* name, bool create);
// The header list (child 0) when it is a List, else null.
CHeaderValue* HeaderList(CHeaderValue& node);

}  // namespace body_node
