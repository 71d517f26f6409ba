#include "core/error_log.h"

#include <cstdio>

#include "orvex/process_state.h"
#include "core/output.h"
#include "core/time_stamps.h"

namespace orvex {

void log_error(const std::string& message) {
  const std::string& path = process_state().error_log;
  if (!path.empty()) {
    // Binary mode: the line ends in CR LF on every host, exactly once.
    std::FILE* log = std::fopen(path.c_str(), "abN");
    if (log != nullptr) {
      std::string line = gmt_stamp() + " : " + message + " \r\n";
      std::fwrite(line.data(), 1, line.size(), log);
      std::fclose(log);
    }
  }
  flush_all();
}

}  // namespace orvex
