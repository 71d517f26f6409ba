/*
 * Holds the report page's chart code and style sheet as text compiled into the program. The script
 * reads the series embedded in the page and turns each chart div into a graph with a legend and
 * line buttons, and the styles rely on the class names and attributes the script sets. Both
 * constants get external linkage from the header's extern declarations, since a const at namespace
 * scope is otherwise local to its source.
 */
#include "page_script.h"

namespace orvex_view {

// body, asText and fail are not defined here: the surrounding frame must supply them. A div with
// data-columns "0,2" gives rows of [date, column 0, column 2]; times are in seconds, so 10 becomes
// Date(10000). A null value becomes NaN, which Dygraph draws as a gap. Each chart has its own try,
// so one failure is reported and the rest still draw; drawn rises only on a graph's first draw,
// not on redraws.
const std::string_view kPageScript = R"js(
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
      var names = cols.map(function (c) { return s.columns[c].name; });
      // The legend under the plot, never over its lines.
      var legend = document.createElement('div');
      legend.className = 'chart-legend';
      div.parentNode.insertBefore(legend, div.nextSibling);
      var graph = new Dygraph(div, rows, {
        labels: ['time'].concat(names),
        title: asText(div.getAttribute('data-title')),
        ylabel: asText(div.getAttribute('data-group')),
        labelsUTC: true,
        labelsDiv: legend,
        legend: 'always',
        labelsSeparateLines: false,
        axes: { y: { axisLabelWidth: 70 } },
        width: 900,
        height: 280,
        drawCallback: function (g, initial) {
          if (initial) { drawn++; mark(); }
        }
      });
      // A button per line hides or shows it.
      var toggles = document.createElement('div');
      toggles.className = 'toggles';
      names.forEach(function (name, i) {
        var b = document.createElement('button');
        b.type = 'button';
        b.textContent = name;
        b.setAttribute('aria-pressed', 'true');
        b.addEventListener('click', function () {
          var on = b.getAttribute('aria-pressed') !== 'true';
          b.setAttribute('aria-pressed', on ? 'true' : 'false');
          graph.setVisibility(i, on);
        });
        toggles.appendChild(b);
      });
      legend.parentNode.insertBefore(toggles, legend.nextSibling);
    } catch (e) {
      fail('Chart ' + div.id + ': ' + e);
    }
  });
)js";

// The legend's 70px left margin matches the script's axisLabelWidth, lining it up with the plot.
// Buttons fade by their aria-pressed attribute, the same one the click handler reads as its state,
// so the look needs no class of its own.
const std::string_view kPageStyle = R"css(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { border-bottom: 1px solid #aaa; margin-top: 1.6em; }
table { border-collapse: collapse; margin: .5em 0; }
td, th { border: 1px solid #ccc; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
.verdict { padding: .6em; background: #eef4ff; border: 1px solid #9ab; }
.verdict.bad { background: #fff0f0; border-color: #c99; }
.chart { margin: 1em 0 0 0; }
.chart-box { margin-bottom: 2.5em; }
.chart-legend { min-height: 1.4em; font-size: 90%; margin: .3em 0 0 70px; }
.toggles button { margin: .2em .3em .2em 0; font-size: 85%; }
.toggles button[aria-pressed="false"] { opacity: .45; text-decoration: line-through; }
table.stats td { text-align: right; } table.stats td:first-child { text-align: left; }
#contents ul { margin: .2em 0; } #contents li { margin: .1em 0; }
pre { background: #f8f8f8; padding: .4em; overflow-x: auto; margin: 0; }
.removed { color: #a00; } .added { color: #060; }
#script-errors { color: #a00; white-space: pre; }
details { margin: .3em 0; }
)css";

}  // namespace orvex_view
