// A sampled series: one sampler file of one target (and one instance of it,
// a LUN or a disk), its columns and its rows on a real time axis.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orvex_view {

struct Column {
  std::string name;
  std::string group;  // columns of one group share a chart: "%", "ops/s", "kB/s"...
};

// The temporary file of a run's figures, shared by every series of the run:
// at path (a folder on the output's disk rather than the system's temporary
// folder), or the system's own when path is empty or cannot be made; made at
// the first block and removed when the spool ends. It outlives its rows.
class FigureSpool {
 public:
  explicit FigureSpool(std::string path = "") : path_(std::move(path)) {}
  ~FigureSpool();
  FigureSpool(const FigureSpool&) = delete;
  FigureSpool& operator=(const FigureSpool&) = delete;

  // The offset the values were written at; -1 when they could not be.
  long long write(const double* values, std::size_t count);
  // False when the values cannot be read back.
  bool read(long long offset, double* values, std::size_t count);

 private:
  std::FILE* file();

  std::string path_;  // removed at the end once the file is ours
  std::FILE* file_ = nullptr;
  bool tried_ = false;
  bool ours_ = false;
  long long size_ = 0;
};

// A series' figures, one value per column a row. Full blocks of rows go to
// the run's spool (when it has one), so that memory holds only a block per
// series and the figures of a large report stay on disk until they are
// written out; rows are read back a block at a time, best in order.
class Rows {
 public:
  class Row {
   public:
    Row(const double* values, std::size_t width) : values_(values), width_(width) {}
    std::size_t size() const { return width_; }
    double operator[](std::size_t i) const { return values_[i]; }
    const double* begin() const { return values_; }
    const double* end() const { return values_ + width_; }

   private:
    const double* values_;
    std::size_t width_;
  };

  // Without a spool every block stays in memory.
  explicit Rows(FigureSpool* spool = nullptr) : spool_(spool) {}
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) noexcept = default;

  // Every row has the first row's width; missing values are NaN.
  void push_back(const std::vector<double>& row);
  void append(Row row) { push_back(std::vector<double>(row.begin(), row.end())); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  FigureSpool* spool() const { return spool_; }
  // Valid until the next access to these rows.
  Row operator[](std::size_t r) const;

  class iterator {
   public:
    iterator(const Rows* rows, std::size_t r) : rows_(rows), r_(r) {}
    Row operator*() const { return (*rows_)[r_]; }
    iterator& operator++() {
      ++r_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return r_ != o.r_; }

   private:
    const Rows* rows_;
    std::size_t r_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, count_); }

  static constexpr std::size_t kBlockValues = 8192;

 private:
  struct Block {
    long long offset = -1;  // in the spool file; -1 while in memory
    std::size_t first_row = 0;
    std::size_t rows = 0;
    std::vector<double> values;  // when it is not in the file
  };
  void seal();

  FigureSpool* spool_ = nullptr;
  std::vector<Block> blocks_;
  std::vector<double> open_;  // the block being filled
  std::size_t open_first_ = 0;
  std::size_t width_ = 0;
  std::size_t count_ = 0;
  mutable std::vector<double> cache_;
  mutable std::size_t cache_block_ = static_cast<std::size_t>(-1);
};

struct Series {
  std::string id;        // unique, usable as a file name
  std::string target;    // controller or host name
  std::string source;    // the sampler's file, "sysstat.out"
  std::string instance;  // LUN, disk or counter object; empty when the file has one
  std::vector<Column> columns;
  std::vector<double> times;               // seconds since the epoch
  Rows rows;                               // one value per column (NaN when missing)
  std::vector<int> iterations;             // of each row
  // The sampler's own summary of its last file ("Min", "Avg", "Max"), when
  // it prints one.
  std::vector<std::pair<std::string, std::vector<double>>> summary;
};

// The groups of a series' columns in order of first appearance, each with
// the indexes of its columns.
struct ColumnGroup {
  std::string group;
  std::vector<std::size_t> columns;
};
std::vector<ColumnGroup> column_groups(const Series& series);

// A name made of letters, digits, "-", "_" and "." only, never one that
// Windows opens as a device (CON, NUL.csv...).
std::string file_safe(const std::string& text);

}  // namespace orvex_view
