#include "core/shell_dialect.h"

namespace orvex {

namespace {
const ShellDialect* g_dialect = nullptr;
}

const ShellDialect& dialect() { return g_dialect != nullptr ? *g_dialect : cmd_dialect(); }

void install_dialect(const ShellDialect& chosen) { g_dialect = &chosen; }

std::string with_dialect_names(const std::string& text) {
  const ShellDialect& d = dialect();
  const struct {
    const char* windows;
    std::string own;
  } names[] = {
      {"orvex.exe", d.program()},
      {"rsh.exe", d.client(RemoteClient::rsh)},
      {"plink.exe", d.client(RemoteClient::plink)},
  };
  std::string out = text;
  for (const auto& name : names) {
    const std::string windows = name.windows;
    for (std::size_t at = out.find(windows); at != std::string::npos;
         at = out.find(windows, at + name.own.size())) {
      out.replace(at, windows.size(), name.own);
    }
  }
  return out;
}

}  // namespace orvex
