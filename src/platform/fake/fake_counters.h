// Performance counters of the fake platform: the answers a test scripts and
// the record of what the code under test asked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvex {

// One formatted value of a counter after one collect.
struct CounterReading {
  double value = 0;
  long status = 0;
};

// A wildcard's answer. With status 0 the list is written when it fits the
// buffer offered, and kCounterMoreData with the size it needs otherwise, as
// the system does; any other status is answered as it stands, the buffer
// filled with junk.
struct CounterExpansion {
  long status = 0;
  std::vector<std::string> paths;
  // Listed from the second expansion on: counters that appeared between a
  // caller's sizing and its retry.
  std::vector<std::string> appear_later;
};

struct FakeCounters {
  // The system's answers to reading a counter before any collect, and to
  // reading an id that the query never handed out.
  static constexpr long kNoData = static_cast<std::int32_t>(0xC0000BC6u);
  static constexpr long kInvalidCounter = static_cast<std::int32_t>(0xC0000BBCu);

  // Script. A collect round is one collect() of one query, counted from 0;
  // a read answers for the query's latest round.
  long open_status = 0;                        // non-zero: no query
  std::map<std::string, long> add_status;      // unlisted paths add with 0
  std::vector<long> collect_status;            // by round; later rounds 0
  // By round; the last reading repeats, an unlisted path reads 0. read_long
  // truncates the value toward zero and wraps it to 32 bits, as the system's
  // long does.
  std::map<std::string, std::vector<CounterReading>> readings;
  // Unlisted wildcards fail with -1 and no paths.
  std::map<std::string, CounterExpansion> expansions;

  // Record, over every query of the platform.
  int opened = 0;                      // queries handed out
  int closed = 0;                      // of those, destroyed
  std::vector<std::string> added;      // every path offered to add_counter
  int collects = 0;
  std::vector<std::string> expanded;   // every wildcard, in order
  std::vector<std::size_t> expand_lengths;  // the buffer size of each expansion
};

}  // namespace orvex
