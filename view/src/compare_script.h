// The comparison page's chart code (run inside chart_script's frame): draws
// each chart of both runs from the embedded chart data.
#pragma once

#include <string_view>

namespace orvex_view {

extern const std::string_view kComparePageScript;

}  // namespace orvex_view
