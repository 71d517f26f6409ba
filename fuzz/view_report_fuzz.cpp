// The report viewer's reader: whatever the report holds, what it learns is
// bounded by it (sections in line order within its lines, lists within
// their limits, series rectangular), it reads CR LF lines as LF lines, the
// JSON it writes is well formed, the page keeps its own three scripts and
// no comment, and every series names a CSV file that is safe on Windows and
// differs from the others however the letters are cased.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "html_writer.h"
#include "json_writer.h"
#include "support/fuzz_support.h"
#include "support/json_check.h"
#include "support/name_rules.h"
#include "text.h"
#include "viewer.h"

using namespace orvex_view;
namespace fuzz = orvex::fuzz;

namespace {

Report read_text(const std::string& text) {
  // fmemopen refuses an empty buffer on some C libraries.
  std::string copy = text;
  std::FILE* in = copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(&copy[0], copy.size(), "rb");
  Report report = read_report(in);
  std::fclose(in);
  return report;
}

long long lines_in(const std::string& text) {
  long long n = std::count(text.begin(), text.end(), '\n');
  return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::size_t count_folded(const std::string& text, const std::string& what) {
  const std::string folded = lower(text);
  std::size_t n = 0;
  for (std::size_t at = folded.find(what); at != std::string::npos; at = folded.find(what, at + 1)) ++n;
  return n;
}

bool safe_csv_name(const std::string& id) {
  if (id.empty() || id.size() > 200 || id.front() == '.') return false;
  for (char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return !fuzz::names_a_device(id);
}

void check_bounds(const Report& r, const std::string& text, const std::string& shown) {
  FUZZ_REQUIRE(r.run.bytes == static_cast<long long>(text.size()), shown);
  FUZZ_REQUIRE(r.run.lines == lines_in(text), shown);
  FUZZ_REQUIRE(r.sections.size() <= Report::kMaxSections, shown);
  long long last = 0;
  for (const Section& s : r.sections) {
    FUZZ_REQUIRE(s.line > last && s.line <= r.run.lines, shown + ", section at line " + std::to_string(s.line));
    last = s.line;
  }
  for (const NotPlotted& n : r.not_plotted) {
    FUZZ_REQUIRE(n.line >= 1 && n.line <= r.run.lines, shown + ", not plotted at " + std::to_string(n.line));
  }
  for (const NoteList* list : {&r.problems.failed, &r.problems.excluded, &r.problems.timed_out,
                               &r.problems.long_running, &r.problems.workers_ended}) {
    FUZZ_REQUIRE(list->items.size() <= NoteList::kKept, shown);
    FUZZ_REQUIRE(static_cast<long long>(list->items.size()) <= list->count, shown);
  }
  std::set<std::string> folded_ids;
  for (const Series& s : r.series) {
    FUZZ_REQUIRE(s.times.size() == s.rows.size(), shown + ", series " + s.id);
    FUZZ_REQUIRE(static_cast<long long>(s.rows.size()) <= r.run.lines, shown + ", series " + s.id);
    for (const auto& row : s.rows) FUZZ_REQUIRE(row.size() == s.columns.size(), shown + ", series " + s.id);
    FUZZ_REQUIRE(safe_csv_name(s.id), shown + ", series id " + s.id);
    FUZZ_REQUIRE(folded_ids.insert(lower(s.id)).second, shown + ", series id twice: " + s.id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  const std::string shown = "report of " + std::to_string(text.size()) + " bytes";
  const Report report = read_text(text);
  FUZZ_REQUIRE(!report.run.read_error, shown);
  check_bounds(report, text, shown);

  const std::string json = report_json(report);
  std::string problem = fuzz::json_problem(json);
  FUZZ_REQUIRE(problem.empty(), shown + ", JSON document: " + problem);
  problem = fuzz::json_problem(series_json(report));
  FUZZ_REQUIRE(problem.empty(), shown + ", series JSON: " + problem);

  const std::string page = report_html(report, "report.out");
  FUZZ_REQUIRE(count_folded(page, "<script") == 3, shown + ", scripts opened in the page");
  FUZZ_REQUIRE(count_folded(page, "</script") == 3, shown + ", scripts closed in the page");
  FUZZ_REQUIRE(count_folded(page, "<!--") == 0, shown + ", a comment in the page");

  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Report again = read_text(crlf);
    again.run.bytes = report.run.bytes;
    FUZZ_REQUIRE(report_json(again) == json, shown + ", read again with CR LF");
  }
  return 0;
}
