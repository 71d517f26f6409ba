// The banner lines that divide a report ("=-=-=-=-=-= <label> =-=-=-=-=-= <text>").
#pragma once

#include <string>
#include <string_view>

#include "report.h"

namespace orvex_view {

enum class BannerKind {
  kNone,
  kCommand,         // "<KIND> <target> <PHASE>" over a command's output
  kErrorLog,        // the command section named "ERROR LOG"
  kBeginPhase,      // "BEGIN PRESTATS" / "BEGIN POSTSTATS" with the target
  kEndPhase,
  kBeginIteration,  // "BEGIN Iteration N" with a stamp
  kEndIteration,
  kStatistics,      // "=-=-= Orvex Execution Statistics -=-=-=-="
};

struct Banner {
  BannerKind kind = BannerKind::kNone;
  std::string label;
  std::string kind_word;  // "CONFIG", "PERF"
  std::string target;
  Phase phase = Phase::kNone;
  std::string text;       // the command, the target or the stamp after the label
  int iteration = 0;
};

Banner parse_banner(std::string_view line);

// "filer1" of "filer1:[TL]:tv1"; the tanvel through *tanvel when present.
std::string controller_of(const std::string& target, std::string* tanvel = nullptr);

}  // namespace orvex_view
