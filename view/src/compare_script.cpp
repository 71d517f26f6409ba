#include "compare_script.h"

namespace orvex_view {

const std::string_view kComparePageScript = R"js(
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
  }
  var charts = JSON.parse(document.getElementById('orvex-charts').textContent);
  var divs = document.querySelectorAll('div.chart');
  var drawn = 0;
  function mark() {
    body.setAttribute('data-charts-drawn', String(drawn));
    var s = document.getElementById('chart-status');
    if (s) s.textContent = drawn + ' of ' + divs.length + ' charts drawn';
  }
  divs.forEach(function (div) {
    try {
      var c = charts[Number(div.getAttribute('data-chart'))];
      var rows = c.rows.map(function (r) {
        return r.map(function (v) { return v === null ? NaN : v; });
      });
      new Dygraph(div, rows, {
        labels: c.labels,
        title: asText(c.title),
        ylabel: asText(c.group),
        xlabel: 'seconds since the run\'s first sample',
        connectSeparatedPoints: true,
        legend: 'always',
        labelsSeparateLines: false,
        width: 900,
        height: 280,
        drawCallback: function (g, initial) {
          if (initial) { drawn++; mark(); }
        }
      });
    } catch (e) {
      fail('Chart ' + div.id + ': ' + e);
    }
  });
  mark();
  body.setAttribute('data-charts-done', 'yes');
})();
)js";

}  // namespace orvex_view
