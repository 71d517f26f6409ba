// The fake platform's counter queries, answering from FakeCounters.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fake/fake_platform.h"

namespace orvex {

namespace {
using Lock = std::lock_guard<std::mutex>;
}

// Ids and the round count belong to the query, while scripts and records are shared through the
// owner and guarded by its mutex. The owner must outlive the query, whose destructor still locks
// that mutex.
class FakeCounterQuery : public CounterQuery {
 public:
  explicit FakeCounterQuery(FakePlatform* owner) : owner_(owner) {}

  ~FakeCounterQuery() override {
    Lock hold(owner_->mutex_);
    ++owner_->counters.closed;
  }

  // The id is the counter's index among those added, as on the system.
  long add_counter(const std::string& english_path, int* id) override {
    Lock hold(owner_->mutex_);
    FakeCounters& c = owner_->counters;
    // Recorded before the script is consulted, so refused paths show up too.
    c.added.push_back(english_path);
    auto scripted = c.add_status.find(english_path);
    long status = scripted == c.add_status.end() ? 0 : scripted->second;
    // A refused path takes no id and leaves *id alone: with A added, B refused and C added, C gets
    // id 1.
    if (status != 0) return status;
    paths_.push_back(english_path);
    *id = static_cast<int>(paths_.size() - 1);
    return 0;
  }

  long collect() override {
    Lock hold(owner_->mutex_);
    FakeCounters& c = owner_->counters;
    ++c.collects;
    // The round advances even when its scripted status is a failure, so later reads move on to the
    // next reading.
    std::size_t round = rounds_++;
    return round < c.collect_status.size() ? c.collect_status[round] : 0;
  }

  // A failed read leaves *value untouched. A reading of 3000000000 comes back as -1294967296.
  long read_long(int id, long* value) override {
    CounterReading reading = read(id);
    // The system's long is 32 bits wide: larger values wrap.
    if (reading.status == 0) {
      *value = static_cast<std::int32_t>(static_cast<long long>(std::trunc(reading.value)));
    }
    return reading.status;
  }

  long read_double(int id, double* value) override {
    CounterReading reading = read(id);
    if (reading.status == 0) *value = reading.value;
    return reading.status;
  }

 private:
  // Takes the lock itself, so callers must not hold it.
  CounterReading read(int id) {
    Lock hold(owner_->mutex_);
    if (id < 0 || static_cast<std::size_t>(id) >= paths_.size()) {
      return {0, FakeCounters::kInvalidCounter};
    }
    if (rounds_ == 0) return {0, FakeCounters::kNoData};
    const auto& readings = owner_->counters.readings;
    auto scripted = readings.find(paths_[id]);
    if (scripted == readings.end() || scripted->second.empty()) return {};
    const std::vector<CounterReading>& by_round = scripted->second;
    // With two readings, a rounds_ of 1, 2 and 3 picks index 0, 1 and 1. The empty check above
    // keeps size() - 1 from wrapping.
    return by_round[std::min(rounds_ - 1, by_round.size() - 1)];
  }

  FakePlatform* owner_;
  std::vector<std::string> paths_;  // by id
  std::size_t rounds_ = 0;
};

std::unique_ptr<CounterQuery> FakePlatform::open_counter_query(long* status) {
  Lock hold(mutex_);
  *status = counters.open_status;
  if (counters.open_status != 0) return nullptr;
  ++counters.opened;
  return std::make_unique<FakeCounterQuery>(this);
}

long FakePlatform::expand_counter_path(const std::string& wildcard, char* buffer,
                                       std::size_t* length) {
  Lock hold(mutex_);
  // Counts the earlier expansions of this wildcard, before this one is recorded, so the first call
  // sees 0.
  std::size_t calls = static_cast<std::size_t>(
      std::count(counters.expanded.begin(), counters.expanded.end(), wildcard));
  counters.expanded.push_back(wildcard);
  counters.expand_lengths.push_back(*length);
  auto scripted = counters.expansions.find(wildcard);
  long status = scripted == counters.expansions.end() ? -1 : scripted->second.status;
  if (status != 0) {
    std::fill(buffer, buffer + *length, 'X');
    return status;
  }
  std::string list;
  std::vector<std::string> paths = scripted->second.paths;
  if (calls > 0) {
    const std::vector<std::string>& later = scripted->second.appear_later;
    paths.insert(paths.end(), later.begin(), later.end());
  }
  // Each path ends in a null and one more closes the list: "ab" and "c" need 6 characters, an
  // empty list 1.
  for (const std::string& path : paths) list += path + '\0';
  list += '\0';
  // An exact fit is accepted; a longer list leaves the buffer unwritten.
  if (list.size() > *length) {
    *length = list.size();
    return kCounterMoreData;
  }
  std::copy(list.begin(), list.end(), buffer);
  *length = list.size();
  return 0;
}

}  // namespace orvex
