// Opens a page in headless Chromium and hands back the DOM as the page's
// scripts left it, for tests that check what a reader would see.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvex_view_test {

inline const char* chromium() { return "/usr/bin/chromium"; }
inline bool have_chromium() { return std::filesystem::exists(chromium()); }

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Dom {
  int status = -1;
  std::string dom;
  std::string console;
};

// The DOM of the page at a URL after its scripts ran; a fresh profile in
// scratch.
inline Dom dump_dom_url(const std::string& url, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  const std::string dom = (scratch / "dom.html").string();
  const std::string console = (scratch / "console.txt").string();
  std::string cmd = "timeout 120 " + std::string(chromium()) +
                    " --headless --disable-gpu --no-first-run --disable-background-networking"
                    " --disable-component-update --disable-sync" +
                    std::string(geteuid() == 0 ? " --no-sandbox" : "") +
                    " --user-data-dir=" + shell_quoted((scratch / "profile").string()) +
                    " --enable-logging=stderr --v=0 --virtual-time-budget=5000 --dump-dom " +
                    shell_quoted(url) + " > " +
                    shell_quoted(dom) + " 2> " + shell_quoted(console);
  int st = std::system(cmd.c_str());
  Dom d;
  d.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  d.dom = slurp(dom);
  d.console = slurp(console);
  return d;
}

inline Dom dump_dom(const std::filesystem::path& page, const std::filesystem::path& scratch) {
  return dump_dom_url("file://" + std::filesystem::absolute(page).string(), scratch);
}

// An attribute of the body as the scripts left it, or "".
inline std::string body_attribute(const std::string& dom, const std::string& name) {
  std::size_t body = dom.find("<body");
  if (body == std::string::npos) return "";
  std::size_t end = dom.find('>', body);
  std::string tag = dom.substr(body, end == std::string::npos ? std::string::npos : end - body);
  std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  std::size_t close = tag.find('"', at);
  return close == std::string::npos ? "" : tag.substr(at, close - at);
}

}  // namespace orvex_view_test
