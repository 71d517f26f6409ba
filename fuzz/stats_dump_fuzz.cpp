// The stats dump reformatter: its output is what the plain line-by-line
// reading of its rules gives, whatever pieces the dump arrives in and
// whether its lines end in LF or CR LF, and whichever build of its loop
// runs; and it is bounded by the dump: at most one section head per line,
// each line's own bytes, and one data head of at most three times the dump;
// no line but those of the dump and the heads.
#include "catalogue/stats_dump_reformatter.h"

#include <algorithm>

#include "orvex/controller.h"
#include "orvex/process_state.h"
#include "support/fuzz_support.h"
#include "support/stats_dump_reference.h"

using namespace orvex;

namespace {

constexpr long long kElapsed = 303;

ControllerRecord stopped_controller() {
  ControllerRecord c;
  c.name = "c1";
  c.stats_start_time = 1000000000;
  c.stats_stop_time = 1000000000 + kElapsed;
  c.stats_stop_stamp = "Sun Sep 09 01:51:43 GMT 2001";
  return c;
}

// The report text of the dump fed in pieces of the sizes given, in turn.
std::string reformatted(const ControllerRecord& controller, std::string dump,
                        const std::vector<std::size_t>& pieces,
                        StatsDumpReformatter::Loop loop = StatsDumpReformatter::Loop::kFastest) {
  fuzz::CaughtOutput output;
  {
    StatsDumpReformatter reformatter(process_state().run_output, controller, kElapsed, loop);
    std::size_t at = 0;
    for (std::size_t turn = 0; at < dump.size(); ++turn) {
      std::size_t piece = std::min(pieces[turn % pieces.size()], dump.size() - at);
      reformatter.feed(&dump[at], piece);
      at += piece;
    }
    reformatter.finish();
  }
  return output.text();
}

std::size_t count(const std::string& text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::string shown(const std::string& dump) { return "dump of " + std::to_string(dump.size()) + " bytes"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dump = fuzz::text_of(data, size);
  fuzz::CleanState state;
  const ControllerRecord controller = stopped_controller();

  const std::string whole = reformatted(controller, dump, {dump.size() + 1});
  FUZZ_REQUIRE(whole == test::reference_reformat(dump, controller, kElapsed),
               shown(dump) + ", against the rules read line by line");
  FUZZ_REQUIRE(reformatted(controller, dump, {1}) == whole, shown(dump) + ", byte by byte");
  FUZZ_REQUIRE(reformatted(controller, dump, {dump.size() + 1}, StatsDumpReformatter::Loop::kAnyProcessor) == whole,
               shown(dump) + ", by the loop for any processor");
  // Piece sizes taken from the dump itself, so each input cuts its own way.
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i) pieces.push_back(1 + data[i] % 97);
  if (!pieces.empty())
    FUZZ_REQUIRE(reformatted(controller, dump, pieces) == whole, shown(dump) + ", in uneven pieces");

  if (dump.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : dump) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    FUZZ_REQUIRE(reformatted(controller, crlf, {4096}) == whole, shown(dump) + ", with CR LF");
  }

  const std::size_t lines = count(dump, '\n') + 1;
  const std::size_t head = stats_section_head(controller, "", kElapsed).size();
  const std::size_t bound = size + lines * (head + 4 * size + 4);
  FUZZ_REQUIRE(whole.size() <= bound, std::to_string(whole.size()) + " > " + std::to_string(bound));
  // A line without ':' is its own object, line end included, and so is the
  // head's instance label.
  const std::size_t head_lines = count(stats_section_head(controller, "", kElapsed), '\n') + 1;
  FUZZ_REQUIRE(count(whole, '\n') <= count(dump, '\n') + lines * head_lines + 1,
               std::to_string(count(whole, '\n')) + " lines out of " + std::to_string(lines));
  FUZZ_REQUIRE(!dump.empty() || whole.empty(), whole);
  return 0;
}
