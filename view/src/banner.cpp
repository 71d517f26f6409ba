/*
 * Recognises the lines that divide a report and splits them into label and text. The statistics
 * line is tested first because it lacks the full opening mark. For the others the words of the
 * label choose the kind, from the fixed two- and three-word forms to the general command form. A
 * line without both marks comes back as kNone; so does one with an unknown label, but with its
 * label and text filled in.
 */
#include "banner.h"

#include <cstdlib>

#include "text.h"

namespace orvex_view {
namespace {
constexpr std::string_view kMark = "=-=-=-=-=-= ";
constexpr std::string_view kInner = " =-=-=-=-=-=";
}  // namespace

Banner parse_banner(std::string_view line) {
  Banner b;
  if (starts_with(line, "=-=-= Orvex Execution Statistics")) {
    b.kind = BannerKind::kStatistics;
    return b;
  }
  if (!starts_with(line, kMark)) return b;
  std::string_view rest = line.substr(kMark.size());
  std::size_t inner = rest.find(kInner);
  if (inner == std::string_view::npos) return b;
  std::string_view label = trim(rest.substr(0, inner));
  std::string_view text = rest.substr(inner + kInner.size());
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  text = trim(text);
  b.label = std::string(label);
  b.text = std::string(text);
  std::vector<Token> w = tokens(label);
  if (w.size() == 2 && (w[0].text == "BEGIN" || w[0].text == "END") &&
      (w[1].text == "PRESTATS" || w[1].text == "POSTSTATS")) {
    b.kind = w[0].text == "BEGIN" ? BannerKind::kBeginPhase : BannerKind::kEndPhase;
    b.phase = w[1].text == "PRESTATS" ? Phase::kPrestats : Phase::kPoststats;
    b.target = b.text;
    return b;
  }
  if (w.size() == 3 && (w[0].text == "BEGIN" || w[0].text == "END") && w[1].text == "Iteration") {
    b.kind = w[0].text == "BEGIN" ? BannerKind::kBeginIteration : BannerKind::kEndIteration;
    b.iteration = std::atoi(std::string(w[2].text).c_str());
    return b;
  }
  if (w.size() >= 3 && (w.back().text == "PRESTATS" || w.back().text == "POSTSTATS")) {
    b.kind_word = std::string(w[0].text);
    b.phase = w.back().text == "PRESTATS" ? Phase::kPrestats : Phase::kPoststats;
    // Cut from the label by token positions, so blanks inside the target survive: "PERF a b
    // PRESTATS" gives "a b".
    b.target = std::string(label.substr(w[1].begin, w[w.size() - 2].end - w[1].begin));
    b.kind = (b.text == "ERROR LOG") ? BannerKind::kErrorLog : BannerKind::kCommand;
  }
  return b;
}

std::string controller_of(const std::string& target, std::string* tanvel) {
  std::size_t at = target.find(":[TL]:");
  if (at == std::string::npos) return target;
  // Skips the 6 characters of the separator. Without a separator *tanvel keeps whatever the caller
  // had in it.
  if (tanvel) *tanvel = target.substr(at + 6);
  return target.substr(0, at);
}

}  // namespace orvex_view
