// Performance counters through PDH, by their English paths.
#include <windows.h>
#include <pdh.h>
#include <pdhmsg.h>

#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

class PdhQuery : public CounterQuery {
 public:
  // Takes over an open query, which the destructor closes; copying is deleted so that the handle
  // is closed just once.
  explicit PdhQuery(PDH_HQUERY query) : query_(query) {}
  ~PdhQuery() override { PdhCloseQuery(query_); }
  PdhQuery(const PdhQuery&) = delete;
  PdhQuery& operator=(const PdhQuery&) = delete;

  // The id is the counter's index among those added to this query.
  long add_counter(const std::string& english_path, int* id) override {
    PDH_HCOUNTER counter = nullptr;
    PDH_STATUS status = PdhAddEnglishCounterA(query_, english_path.c_str(), 0, &counter);
    if (status != ERROR_SUCCESS) return static_cast<long>(status);
    // A counter is stored only once PDH has accepted it, so a failure leaves *id as it was and
    // uses up no index: the first success gives 0, the next 1.
    counters_.push_back(counter);
    *id = static_cast<int>(counters_.size() - 1);
    return ERROR_SUCCESS;
  }

  long collect() override { return static_cast<long>(PdhCollectQueryData(query_)); }

  long read_long(int id, long* value) override {
    PDH_FMT_COUNTERVALUE formatted{};
    long status = read(id, PDH_FMT_LONG, &formatted);
    // On failure the caller's value stays as it was, so the status must be looked at first.
    if (status == ERROR_SUCCESS) *value = formatted.longValue;
    return status;
  }

  long read_double(int id, double* value) override {
    PDH_FMT_COUNTERVALUE formatted{};
    long status = read(id, PDH_FMT_DOUBLE, &formatted);
    if (status == ERROR_SUCCESS) *value = formatted.doubleValue;
    return status;
  }

 private:
  long read(int id, DWORD format, PDH_FMT_COUNTERVALUE* formatted) {
    // With two counters added, ids 0 and 1 pass; -1 and 2 get PDH_INVALID_HANDLE instead of
    // indexing outside the vector.
    if (id < 0 || static_cast<std::size_t>(id) >= counters_.size()) {
      return static_cast<long>(PDH_INVALID_HANDLE);
    }
    return static_cast<long>(PdhGetFormattedCounterValue(counters_[id], format, nullptr, formatted));
  }

  PDH_HQUERY query_;
  // Closing the query releases its counters too, so these handles need no closing of their own.
  std::vector<PDH_HCOUNTER> counters_;
};

}  // namespace

std::unique_ptr<CounterQuery> Win32Platform::open_counter_query(long* status) {
  PDH_HQUERY query = nullptr;
  PDH_STATUS result = PdhOpenQueryA(nullptr, 0, &query);
  *status = static_cast<long>(result);
  if (result != ERROR_SUCCESS) return nullptr;
  return std::make_unique<PdhQuery>(query);
}

long Win32Platform::expand_counter_path(const std::string& wildcard, char* buffer,
                                        std::size_t* length) {
  static_assert(static_cast<long>(PDH_MORE_DATA) == kCounterMoreData, "the seam's more-data status");
  // PDH takes a 32-bit length; a plain cast would turn 0x100000000 into 0, so larger lengths are
  // capped.
  DWORD size = *length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(*length);
  PDH_STATUS status = PdhExpandWildCardPathA(nullptr, wildcard.c_str(), buffer, &size, 0);
  *length = size;
  return static_cast<long>(status);
}

}  // namespace orvex
