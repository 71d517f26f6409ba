#include "core/section_banner.h"

#include "core/output.h"

namespace orvex {

std::string section_banner(const std::string& title, const std::string& subject) {
  std::string line(kBannerEdge);
  line += " " + title + " ";
  line += kBannerEdge;
  line += " " + subject + "\n";
  return line;
}

void print_section_banner(const CommandSink& sink, const std::string& title,
                          const std::string& subject) {
  report(sink, section_banner(title, subject));
}

}  // namespace orvex
