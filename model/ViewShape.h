// Reshaping helpers shared by the header views: they change the kind of a value in the tree in
// place, so that the views watching that value stay bound to it.
#pragma once

#include <cstddef>

#include "model/CHeaderValue.h"

namespace view_shape {

// Empties the value and gives it the kind, leaving it watched by those that watch it (its
// children are destroyed as usual, so their watchers learn of it).
void ReshapeInPlace(CHeaderValue& value, HeaderValueKind kind);

// True when turning the value into a List whose child `index` is a Map would drop something
// set: a value of another kind that carries content (a raw text that did not parse) or a set
// child of another kind at that place.
bool ParametersWouldDrop(const CHeaderValue& value, size_t index);

// Makes the value a List (emptied first when it is not one), appends empty children until it
// has index + 1 of them and makes child `index` a Map; returns that child.
CHeaderValue& ShapeParameters(CHeaderValue& value, size_t index);

}  // namespace view_shape
