/*
 * Holds the browser code that turns each chart div of the comparison page into a Dygraph. A div's
 * data-chart number picks its entry in the embedded JSON.
 */
#include "compare_script.h"

namespace orvex_view {

// body, asText and fail come from the surrounding frame. Each chart has its own try, so one
// failure leaves the others to draw, and only a chart's initial draw raises the count.
const std::string_view kComparePageScript = R"js(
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
)js";

}  // namespace orvex_view
