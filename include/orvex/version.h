// The release: the one place its number is written. The report's version
// line shows it; the build (cmake/version.cmake) reads it for orvex-view and
// the release zip, adding the commit for builds between releases.
#pragma once

namespace orvex {

constexpr const char kVersion[] = "7.33_p1";
constexpr const char kVersionDate[] = "3-2009";

}  // namespace orvex
