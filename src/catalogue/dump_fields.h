// The counter and value of a data line of the counter dump, found byte by
// byte: the rule every path of the reformatter gives the same answer to.
#pragma once

#include <cstddef>

namespace orvex {

struct DataFields {
  const char* counter;
  std::size_t counter_size;
  const char* value;
  std::size_t value_size;
};

// The fields of a data line of size bytes, the last its line end: of its
// first field (tabs skipped, up to the next tab or the end), the first
// ':'-token and the second, the latter behind its first blank. Byte loops
// rather than searches: the fields are a few characters long. Always
// inlined, so that the loop built for newer processors does not call a
// build for any.
inline __attribute__((always_inline)) DataFields data_fields(const char* begin, std::size_t size) {
  const char* end = begin + size;
  const char* field = begin;
  while (field < end && *field == '\t') ++field;
  const char* field_end = field;
  while (field_end < end && *field_end != '\t') ++field_end;
  const char* at = field;
  while (at < field_end && *at == ':') ++at;
  const char* counter = at;
  while (at < field_end && *at != ':') ++at;
  const char* counter_end = at;
  while (at < field_end && *at == ':') ++at;
  const char* value = at;
  while (at < field_end && *at != ':') ++at;
  const char* value_end = at;
  for (const char* c = value; c < value_end; ++c) {
    if (*c == ' ') {
      value = c + 1;
      break;
    }
  }
  return {counter, static_cast<std::size_t>(counter_end - counter), value,
          static_cast<std::size_t>(value_end - value)};
}

}  // namespace orvex
