// The run options most orvex tests share: a fixed host name, so that the
// report reads the same on every machine, and optionally a temp folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

inline RunOptions orvex_options(std::vector<std::string> args, const std::string& tmp = "") {
  RunOptions o;
  o.args = std::move(args);
  o.windows_env["computername"] = "WINHOST";
  if (!tmp.empty()) o.windows_env["tmp"] = tmp;
  return o;
}

}  // namespace e2e
