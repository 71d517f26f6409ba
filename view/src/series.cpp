/*
 * Keeps the figures of sampled series with little memory, and groups columns and makes file names
 * for them. Rows gather in an open block; a full one is sealed and goes to the shared spool file,
 * or stays in memory when that fails. Reading finds the block of a row and loads it into a cache
 * of one block, so even const access changes state and must not run in two threads at once.
 */
#include "series.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace orvex_view {
namespace {

// Offsets beyond 2 GB on every platform.
int seek_to(std::FILE* f, long long offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, offset, whence);
#else
  return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

}  // namespace

// Closed before it is removed, as Windows does not delete a file that is open this way.
FigureSpool::~FigureSpool() {
  if (file_) std::fclose(file_);
  if (ours_) std::remove(path_.c_str());
}

std::FILE* FigureSpool::file() {
  if (tried_) return file_;
  tried_ = true;
  if (!path_.empty()) file_ = std::fopen(path_.c_str(), "w+b");
  // Set before the fallback, so that a path that could not be opened is not removed at the end.
  ours_ = file_ != nullptr;
  if (!file_) file_ = std::tmpfile();
  return file_;
}

long long FigureSpool::write(const double* values, std::size_t count) {
  std::FILE* f = file();
  // At the end of what was written whole: a short write before is overwritten.
  if (!f || seek_to(f, size_, SEEK_SET) != 0 || std::fwrite(values, sizeof(double), count, f) != count) return -1;
  const long long at = size_;
  size_ += static_cast<long long>(count * sizeof(double));
  return at;
}

bool FigureSpool::read(long long offset, double* values, std::size_t count) {
  std::FILE* f = file();
  // The seek is also what C requires between writing and reading on one stream.
  return f && seek_to(f, offset, SEEK_SET) == 0 && std::fread(values, sizeof(double), count, f) == count;
}

void Rows::push_back(const std::vector<double>& row) {
  if (count_ == 0) width_ = row.size();
  // A longer row is cut to the first row's width and a shorter one filled up.
  const std::size_t n = std::min(row.size(), width_);
  open_.insert(open_.end(), row.begin(), row.begin() + static_cast<long>(n));
  open_.resize(open_.size() + (width_ - n), NAN);
  ++count_;
  // Checked only after a whole row, so no row is split: at width 10 a block closes with 820 rows,
  // 8200 values.
  if (open_.size() >= kBlockValues) seal();
}

void Rows::seal() {
  if (open_.empty() || width_ == 0) return;
  Block b;
  b.first_row = open_first_;
  b.rows = open_.size() / width_;
  b.offset = spool_ ? spool_->write(open_.data(), open_.size()) : -1;
  if (b.offset >= 0) {
    open_.clear();
  } else {
    // No spool or no room on disk: the block stays in memory.
    b.values = std::move(open_);
    open_ = {};
  }
  blocks_.push_back(std::move(b));
  // count_ already includes the row just added, so this is the index of the next one.
  open_first_ = count_;
}

Rows::Row Rows::operator[](std::size_t r) const {
  if (r >= open_first_) return Row(open_.data() + (r - open_first_) * width_, width_);
  // The block that holds the row: blocks are in row order.
  std::size_t lo = 0, hi = blocks_.size();
  // Keeps blocks_[lo].first_row <= r. There is at least one block here, since open_first_ leaves 0
  // only by sealing.
  while (hi - lo > 1) {
    std::size_t mid = (lo + hi) / 2;
    if (blocks_[mid].first_row <= r) lo = mid;
    else hi = mid;
  }
  const Block& b = blocks_[lo];
  if (b.offset < 0) return Row(b.values.data() + (r - b.first_row) * width_, width_);
  if (cache_block_ != lo) {
    cache_.resize(b.rows * width_);
    if (!spool_->read(b.offset, cache_.data(), cache_.size())) {
      // The failed read may have overwritten part of the cache, so the block it held before must
      // not be served from it again.
      cache_block_ = static_cast<std::size_t>(-1);
      throw std::runtime_error("cannot read back the sampled figures from the temporary file");
    }
    cache_block_ = lo;
  }
  return Row(cache_.data() + (r - b.first_row) * width_, width_);
}

std::vector<ColumnGroup> column_groups(const Series& series) {
  std::vector<ColumnGroup> groups;
  for (std::size_t i = 0; i < series.columns.size(); ++i) {
    const std::string& g = series.columns[i].group;
    ColumnGroup* found = nullptr;
    for (ColumnGroup& cg : groups) {
      if (cg.group == g) found = &cg;
    }
    if (!found) {
      groups.push_back({g, {}});
      // Taken after the push_back, which may move the groups.
      found = &groups.back();
    }
    found->columns.push_back(i);
  }
  return groups;
}

namespace {

// A name Windows opens as a device whatever its extension: CON, NUL, COM1...
bool device_name(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         std::isdigit(static_cast<unsigned char>(stem[3]));
}

}  // namespace

// A run of other characters becomes one "_": "lun 1 / a" gives "lun_1_a". Different texts can end
// up with the same name.
std::string file_safe(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    bool keep = std::isalnum(u) || c == '-' || c == '_' || c == '.';
    if (keep) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  while (!out.empty() && (out.front() == '_' || out.front() == '.')) out.erase(out.begin());
  if (out.empty()) return "series";
  return device_name(out) ? "series_" + out : out;
}

}  // namespace orvex_view
