// The comparison page's script: draws each chart of both runs from the
// embedded chart data and marks the body as the report page's script does.
#pragma once

#include <string_view>

namespace orvex_view {

extern const std::string_view kComparePageScript;

}  // namespace orvex_view
