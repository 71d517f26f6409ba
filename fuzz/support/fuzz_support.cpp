/*
 * Cuts fuzz input into strings, swaps process state and platform around one input, and redirects
 * descriptors 1 and 2 while a target runs. A copy of the starting standard error is taken before
 * that, so broken and a linked sanitizer can still report while CaughtOutput holds descriptor 2.
 */
#include "support/fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "orvex/process_state.h"
#include "platform/fake/fake_platform.h"

// Present when a sanitizer is linked in.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace orvex::fuzz {

namespace {

// The standard error the process started with, kept for reports.
int original_errors() {
  static const int fd = [] {
    int copy = dup(2);
    // The weak symbol has a null address when no sanitizer is linked in, so it must be tested
    // before the call.
    if (__sanitizer_set_report_fd != nullptr) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<long>(copy)));
    return copy;
  }();
  return fd;
}
// Makes the copy during static initialisation; a first call under a CaughtOutput would duplicate
// /dev/null instead.
const int kOriginalErrors = original_errors();

}  // namespace

std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::vector<std::string> nul_separated(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(at, end - at));
    // Steps over the NUL, so "a", NUL, NUL, "b" gives "a", "" and "b".
    at = end + 1;
  }
  return parts;
}

struct CleanState::Parts {
  FakePlatform fake;
};

CleanState::CleanState() : parts_(new Parts) {
  reset_process_state();
  install_platform(&parts_->fake);
}

CleanState::~CleanState() {
  // Uninstalled before the delete, so the installed platform pointer never outlives the fake.
  install_platform(nullptr);
  reset_process_state();
  delete parts_;
}

CaughtOutput::CaughtOutput() {
  // Text buffered earlier must leave before the switch, or it would land in the memory file.
  std::fflush(stdout);
  std::fflush(stderr);
  file_ = memfd_create("fuzz-output", 0);
  if (file_ < 0) broken("memfd_create", "no memory file for the output");
  saved_out_ = dup(1);
  saved_err_ = dup(2);
  dup2(file_, 1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  close(null);
}

CaughtOutput::~CaughtOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out_, 1);
  dup2(saved_err_, 2);
  close(saved_out_);
  close(saved_err_);
  close(file_);
}

std::string CaughtOutput::text() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::string text;
  char buffer[1 << 14];
  ssize_t got;
  off_t at = 0;
  // pread keeps its own position; descriptor 1 shares this file's offset, and read would move
  // where the next output goes.
  while ((got = pread(file_, buffer, sizeof buffer, at)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

void broken(const char* property, const std::string& detail) {
  std::fflush(stdout);
  std::string text = std::string("\nproperty broken: ") + property + "\n  " + detail + "\n";
  ssize_t ignored = write(kOriginalErrors, text.data(), text.size());
  (void)ignored;
  std::abort();
}

}  // namespace orvex::fuzz
