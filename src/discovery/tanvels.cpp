#include "discovery/tanvels.h"

#include <algorithm>
#include <utility>

#include "core/output.h"
#include "discovery/safe_names.h"
#include "exec/capture.h"
#include "orvex/limits.h"

namespace orvex {

namespace {

// The controller itself; never listed as a tanvel.
constexpr const char* kDefaultTanvel = "tanvel0";

// Block markers besides a tanvel's index.
constexpr int kOutsideBlocks = -1;    // before the first tanvel's line, or in tanvel0's block
constexpr int kNotATanvelLine = -2;   // the line opens no block

bool ends_tanvel_list(const std::string& line) {
  return line.find("not licensed") != std::string::npos ||
         line.find("zenthary license") != std::string::npos;
}

bool is_path_line(const std::string& line) {
  return line.find("Path: ") != std::string::npos && line.find("etc") != std::string::npos;
}

// The usable word after "Path:", or empty.
std::string path_of(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (clean_name(words[i]) != "Path:") continue;
    std::string path = clean_name(words[i + 1]);
    return is_safe_name(path, limits::kTanvelName) ? path : std::string();
  }
  return std::string();
}

// Which block a line opens: a line whose first word is a tanvel's name opens
// that tanvel's block (kOutsideBlocks for the default tanvel); a name later in
// the line, such as an ipspace named after another tanvel, opens nothing.
int block_opened_by(const std::vector<std::string>& words, const std::vector<std::string>& names) {
  if (words.empty()) return kNotATanvelLine;
  std::string first = clean_name(words.front());
  if (first == kDefaultTanvel) return kOutsideBlocks;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == first) return static_cast<int>(i);
  }
  return kNotATanvelLine;
}

}  // namespace

std::vector<std::string> tanvel_candidates_from_status(const std::vector<std::string>& lines) {
  std::vector<std::string> candidates;
  for (const std::string& line : lines) {
    if (ends_tanvel_list(line)) break;
    if (line.find(kDefaultTanvel) != std::string::npos) continue;
    std::vector<std::string> words = space_separated_words(line);
    if (words.empty()) continue;
    std::string name = clean_name(words.front());
    if (!name.empty()) candidates.push_back(name);
  }
  return candidates;
}

std::vector<std::string> tanvel_names_from_status(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& name : tanvel_candidates_from_status(lines)) {
    if (!is_safe_name(name, limits::kTanvelName)) continue;
    if (!append_within_limit(names, name, limits::kTanvels)) break;
  }
  return names;
}

TanvelPaths pair_tanvel_paths(const std::vector<std::string>& names,
                              const std::vector<std::string>& lines) {
  std::vector<std::string> paths(names.size());
  int block = kOutsideBlocks;
  for (const std::string& line : lines) {
    std::vector<std::string> words = space_separated_words(line);
    if (!is_path_line(line)) {
      int opened = block_opened_by(words, names);
      if (opened != kNotATanvelLine) block = opened;
      continue;
    }
    if (block == kOutsideBlocks || !paths[block].empty()) continue;
    paths[block] = path_of(words);
  }

  TanvelPaths result;
  for (std::size_t i = 0; i < names.size() && result.paths.size() < limits::kTanvels; ++i) {
    if (paths[i].empty() || !is_safe_name(names[i], limits::kTanvelName)) continue;
    result.names.push_back(names[i]);
    result.paths.push_back(paths[i]);
  }
  return result;
}

MaybeEnd discover_tanvels(const CommandSink& sink, ControllerRecord& record) {
  trace(sink, "Locating tanvels");
  record.tanvel_names.clear();
  record.tanvel_paths.clear();

  CaptureLines status = capture_lines(sink, record, "tanvel status");
  if (status.end) return status.end;
  std::vector<std::string> names = tanvel_names_from_status(status.lines);
  for (const std::string& name : names) trace(sink, "TANVEL", name);
  if (names.empty()) {
    trace(sink, format("No tanvel detected on %s", record.name.c_str()));
    return std::nullopt;
  }

  // Every tanvel's own line closes the block before it, recorded or not, so
  // the pairing sees the unsafe names too and drops them afterwards.
  CaptureLines blocks = capture_lines(sink, record, "tanvel status -r");
  if (blocks.end) return blocks.end;
  TanvelPaths found = pair_tanvel_paths(tanvel_candidates_from_status(status.lines), blocks.lines);
  for (const std::string& path : found.paths) trace(sink, "TANVEL PATH", path);
  for (const std::string& name : names) {
    if (std::find(found.names.begin(), found.names.end(), name) == found.names.end()) {
      trace(sink, format("No root path for tanvel %s on %s: no tanvel commands", name.c_str(),
                         record.name.c_str()));
    }
  }
  record.tanvel_names = std::move(found.names);
  record.tanvel_paths = std::move(found.paths);
  return std::nullopt;
}

}  // namespace orvex
