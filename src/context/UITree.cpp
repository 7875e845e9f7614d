#include "context/UIElement.h"

// Elements are not kept in trees yet.
std::optional<CGRect> UIElement::clippedFrame() const { return std::nullopt; }
bool UIElement::isVisibleInTree() const { return false; }
