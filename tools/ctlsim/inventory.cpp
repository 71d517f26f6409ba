/*
 * Reads processors, LUNs, volumes and interfaces out of a controller's text files for other
 * commands to use. Each function opens its file anew on every call and keeps nothing between
 * calls. Except for known_vif, which answers yes or no, they fall back on a fixed value, so
 * callers get at least one entry or a count of 1 or more.
 */
#include "inventory.h"

#include <cstdlib>

#include "command.h"

namespace ctlsim {
namespace {

const char kVolumeNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

}  // namespace

int processor_count(const Controller& controller) {
  std::string text;
  if (controller.read(answer_file("sysconfig"), &text)) {
    for (const std::string& line : text_lines(text)) {
      // The label may stand anywhere in the line; it is 11 characters long, so "Processors: 4" is
      // read from " 4". atoi skips the blank and gives 0 for text without a number, which the
      // range test turns down, and the search goes on with the next line.
      size_t at = line.find("Processors:");
      if (at == std::string::npos) continue;
      int count = atoi(line.c_str() + at + 11);
      if (count >= 1 && count <= 64) return count;
    }
  }
  return 2;
}

// Blank lines are dropped, while order and repeats stay as in the file. An empty file gives the
// default just as a missing one does.
std::vector<std::string> lun_paths(const Controller& controller) {
  std::vector<std::string> paths;
  std::string text;
  if (controller.read("luns", &text))
    for (const std::string& line : text_lines(text))
      if (!trim(line).empty()) paths.push_back(trim(line));
  if (paths.empty()) paths.push_back("/vol/vol1/lun0");
  return paths;
}

// The list is fixed: no file of a controller changes it.
std::vector<std::string> disk_names() {
  return {"0a.16", "0a.17", "0a.18", "0a.19", "0a.20", "0a.21"};
}

std::vector<std::string> volume_names(const Controller& controller) {
  std::vector<std::string> names;
  std::string text;
  const std::string lead = "options.vols.";
  if (controller.read(answer_file("registry walk options.vols"), &text)) {
    for (const std::string& line : text_lines(text)) {
      size_t at = line.find(lead);
      if (at == std::string::npos) continue;
      size_t end = line.find('.', at + lead.size());
      // For "options.vols.vol1.x" the lead covers 13 characters and the next dot is at 17, so the
      // name is the 4 characters "vol1". Without a further dot, npos as the length takes the rest
      // of the line.
      std::string name = line.substr(at + lead.size(), end == std::string::npos ? end : end - at - lead.size());
      // A controller names volumes with letters, digits and "_" only; other
      // names of the registry answer are no volumes of its own.
      bool seen = name.empty() || name.find_first_not_of(kVolumeNameCharacters) != std::string::npos;
      for (const std::string& known : names) seen = seen || known == name;
      if (!seen) names.push_back(name);
    }
  }
  if (names.empty()) names.push_back("vol0");
  return names;
}

bool known_vif(const Controller& controller, const std::string& name) {
  std::string text;
  if (!controller.read(answer_file("vif status"), &text)) return true;
  for (const std::string& line : text_lines(text)) {
    // The name is compared untrimmed, and a line without a colon is compared whole.
    if (line.find("VIF Type") == std::string::npos) continue;
    if (line.substr(0, line.find(':')) == name) return true;
  }
  return false;
}

}  // namespace ctlsim
