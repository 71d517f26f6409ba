// The one form of the report's section banners, which readers of the report
// find its sections by: "=-=-=-=-=-= <title> =-=-=-=-=-= <subject>".
#pragma once

#include <string>
#include <string_view>

#include "orvex/command_sink.h"

namespace orvex {

// What stands on both sides of a banner's title.
constexpr std::string_view kBannerEdge = "=-=-=-=-=-=";

// The banner's line, its line end included.
std::string section_banner(const std::string& title, const std::string& subject);

// The banner into the report.
void print_section_banner(const CommandSink& sink, const std::string& title,
                          const std::string& subject);

}  // namespace orvex
