// The report page's chart code (run inside chart_script's frame): draws
// every chart div from the embedded series and counts the charts drawn.
#pragma once

#include <string_view>

namespace orvex_view {

extern const std::string_view kPageScript;
extern const std::string_view kPageStyle;

}  // namespace orvex_view
