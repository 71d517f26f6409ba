#include "page_script.h"

namespace orvex_view {

const std::string_view kPageScript = R"js(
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
  var series = JSON.parse(document.getElementById('orvex-series').textContent);
  var charts = document.querySelectorAll('div.chart');
  var drawn = 0;
  function mark() {
    body.setAttribute('data-charts-drawn', String(drawn));
    var s = document.getElementById('chart-status');
    if (s) s.textContent = drawn + ' of ' + charts.length + ' charts drawn';
  }
  charts.forEach(function (div) {
    try {
      var s = series[Number(div.getAttribute('data-series'))];
      var cols = div.getAttribute('data-columns').split(',').map(Number);
      var rows = s.times.map(function (t, r) {
        return [new Date(t * 1000)].concat(cols.map(function (c) {
          var v = s.values[r][c];
          return v === null ? NaN : v;
        }));
      });
      new Dygraph(div, rows, {
        labels: ['time'].concat(cols.map(function (c) { return s.columns[c].name; })),
        title: asText(div.getAttribute('data-title')),
        ylabel: asText(div.getAttribute('data-group')),
        labelsUTC: true,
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

const std::string_view kPageStyle = R"css(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { border-bottom: 1px solid #aaa; margin-top: 1.6em; }
table { border-collapse: collapse; margin: .5em 0; }
td, th { border: 1px solid #ccc; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
.verdict { padding: .6em; background: #eef4ff; border: 1px solid #9ab; }
.verdict.bad { background: #fff0f0; border-color: #c99; }
.chart { margin: 1em 0 2.5em 0; }
pre { background: #f8f8f8; padding: .4em; overflow-x: auto; margin: 0; }
.removed { color: #a00; } .added { color: #060; }
#script-errors { color: #a00; white-space: pre; }
details { margin: .3em 0; }
)css";

}  // namespace orvex_view
