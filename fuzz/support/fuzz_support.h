// What every fuzz target shares: the input cut into lines or words, a clean
// process state on the fake platform, output caught in memory, and a check
// that stops the run with the property it broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::fuzz {

// The input as text, bytes unchanged.
std::string text_of(const std::uint8_t* data, std::size_t size);

// Lines as a capture reads them: each keeps its "\n"; a last line without one
// is kept as it is.
std::vector<std::string> lines_of(const std::string& text);

// Parts of the text cut at NUL bytes; a final NUL adds no empty part.
std::vector<std::string> nul_separated(const std::string& text);

// A fresh process state on a fresh fake platform for one input, both undone
// when the scope ends.
class CleanState {
 public:
  CleanState();
  ~CleanState();
  CleanState(const CleanState&) = delete;
  CleanState& operator=(const CleanState&) = delete;

 private:
  struct Parts;
  Parts* parts_;
};

// What standard output receives while the scope lives, in memory; standard
// error is thrown away meanwhile (sanitizer reports and broken properties
// still reach the original one).
class CaughtOutput {
 public:
  CaughtOutput();
  ~CaughtOutput();
  CaughtOutput(const CaughtOutput&) = delete;
  CaughtOutput& operator=(const CaughtOutput&) = delete;
  // Everything written to standard output so far.
  std::string text();

 private:
  int file_ = -1;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// Stops the process with the property and the value that broke it.
[[noreturn]] void broken(const char* property, const std::string& detail);

}  // namespace orvex::fuzz

#define FUZZ_REQUIRE(condition, detail)                                            \
  do {                                                                             \
    if (!(condition)) ::orvex::fuzz::broken(#condition, (detail));                 \
  } while (0)
