#include "catalogue/tanvel_lists.h"

#include <vector>

#include "orvex/limits.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

void append_bounded(std::vector<std::string>& list, const std::string& text) {
  if (list.size() >= limits::kTanvelTemplates) return;
  list.push_back(text.substr(0, limits::kCommandTemplate));
}

}  // namespace

void append_tanvel_config(const std::string& text) {
  append_bounded(process_state().tanvel_config_list, text);
}

void append_tanvel_perf(const std::string& text) {
  append_bounded(process_state().tanvel_perf_list, text);
}

void empty_tanvel_lists() {
  process_state().tanvel_config_list.clear();
  process_state().tanvel_perf_list.clear();
}

}  // namespace orvex
