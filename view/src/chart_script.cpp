/*
 * Wraps a page's chart code in one immediately called JavaScript function, so that the code shares
 * `body`, `fail` and `asText` with the head and must define the `mark` that the tail calls.
 */
#include "chart_script.h"

namespace orvex_view {
namespace {

// The page's code follows on a line of its own.
const std::string_view kHead = R"js(
(function () {
  var body = document.body;
  var errors = 0;
  function fail(text) {
    errors++;
    body.setAttribute('data-script-errors', String(errors));
    var box = document.getElementById('script-errors');
    if (box) {
      box.hidden = false;
      box.appendChild(document.createTextNode(text + '\n'));
    }
  }
  window.addEventListener('error', function (e) { fail('Script error: ' + e.message); });
  // The chart library writes titles and axis labels as markup; a report's
  // text reaches it only in this form.
  function asText(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  })js";

// When the page's code throws, the function ends before these lines: the body gets no
// data-charts-done, and the head's error listener counts the failure instead.
const std::string_view kTail = R"js(  mark();
  body.setAttribute('data-charts-done', 'yes');
})();
)js";

}  // namespace

std::string chart_script(std::string_view page_code) {
  std::string out;
  out.reserve(kHead.size() + page_code.size() + kTail.size());
  out += kHead;
  out += page_code;
  out += kTail;
  return out;
}

}  // namespace orvex_view
