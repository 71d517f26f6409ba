// The page's own script: draws every chart div from the embedded series and
// marks the body with how many charts were drawn and any script error.
#pragma once

#include <string_view>

namespace orvex_view {

extern const std::string_view kPageScript;
extern const std::string_view kPageStyle;

}  // namespace orvex_view
