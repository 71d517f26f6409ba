// What the report page's and the comparison page's scripts share: a count
// of script errors on the body, text made safe for the chart library's
// markup, and the body's mark once every chart has been tried.
#pragma once

#include <string>
#include <string_view>

namespace orvex_view {

// A page's chart code inside the shared frame. The code sees `body`,
// `fail(text)` and `asText(text)`, and defines `mark()`, which the frame
// calls once the code has run.
std::string chart_script(std::string_view page_code);

}  // namespace orvex_view
