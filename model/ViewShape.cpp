// In-place reshaping of tree values for the header views.
#include "model/ViewShape.h"

namespace view_shape {

void ReshapeInPlace(CHeaderValue& value, HeaderValueKind kind) {
  if (value.stream) {
    IStream* stream = value.stream;
    value.stream = nullptr;
    stream->Release();
  }
  value.text.clear();
  value.number = 0;
  value.ch = 0;
  value.named().first.clear();
  value.named().second.Clear();
  value.map().clear();
  value.list().clear();
  value.zone().clear();
  value.day() = value.month() = value.year() = 0;
  value.hour() = value.minute() = value.second() = 0;
  value.flag = 0;
  value.kind = kind;
}

bool ParametersWouldDrop(const CHeaderValue& value, size_t index) {
  if (value.kind != HeaderValueKind::List) return value.IsSet();
  if (index >= value.list().size()) return false;
  const CHeaderValue& child = value.list()[index];
  return child.IsSet() && child.kind != HeaderValueKind::Map;
}

CHeaderValue& ShapeParameters(CHeaderValue& value, size_t index) {
  if (value.kind != HeaderValueKind::List) ReshapeInPlace(value, HeaderValueKind::List);
  while (value.list().size() < index + 1) value.list().push_back(CHeaderValue());
  CHeaderValue& child = value.list()[index];
  if (child.kind != HeaderValueKind::Map) ReshapeInPlace(child, HeaderValueKind::Map);
  return child;
}

}  // namespace view_shape
