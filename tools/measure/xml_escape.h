#pragma once

// Text made safe to stand in HTML or SVG, in an element or a quoted attribute: the SVG
// drawings of kestro_replay measure and the match page of kestro_report use it.

#include <string>

namespace vesk {

// The text with &, <, > and " replaced by their entities.
std::string xmlEscape(const std::string& text);

}  // namespace vesk
