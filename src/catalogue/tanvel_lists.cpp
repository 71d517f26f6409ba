/*
 * Appends to and clears the command template lists; the caller gets no sign when a template is
 * dropped or cut.
 */
#include "catalogue/tanvel_lists.h"

#include "orvex/limits.h"

namespace orvex {

void append_tanvel_template(std::vector<std::string>& list, const std::string& text) {
  if (list.size() >= limits::kTanvelTemplates) return;
  list.push_back(text.substr(0, limits::kCommandTemplate));
}

void empty_tanvel_lists(TanvelCommandLists& lists) {
  lists.config.clear();
  lists.perf.clear();
}

}  // namespace orvex
