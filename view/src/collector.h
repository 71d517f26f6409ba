// Walks a report once, line by line, and builds the Report: the settings
// summary, the sections index, the sampler files as series, the
// before/after changes and the error-log section. Only the current sampler
// file and the budgeted prestats outputs are held, never the report.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "banner.h"
#include "changes.h"
#include "config_outputs.h"
#include "counter_failures.h"
#include "error_log.h"
#include "report.h"
#include "text_lines.h"

namespace orvex_view {

class Collector {
 public:
  // Rows go to spool, when there is one.
  explicit Collector(FigureSpool* spool = nullptr);
  ~Collector();
  // Also keeps the controllers' configuration outputs (for a comparison).
  void keep_config() { keep_config_ = true; }

  // number: the line's own in the report, from 1 (lines passed over count);
  // cut: only the reader's cap of it is given.
  void line(std::string_view line, long long number, bool cut = false);
  // False while the lines up to the next banner matter to nobody (a long
  // output that is neither sampled, compared nor summarised).
  bool wants_body() const;
  // Ends the walk and hands over the result.
  Report finish(long long bytes, long long lines, bool read_error);

  // What one sampler file may hold while it is read: its lines, and their
  // bytes, since each line may be as long as the reader's cap.
  static constexpr std::size_t kMaxSamplerLines = 2000000;
  static constexpr std::size_t kMaxSamplerBytes = 128u << 20;

 private:
  void on_banner(const Banner& b, std::string_view line);
  void on_preamble(std::string_view line);
  void on_section_line(std::string_view line);
  void open_section(const Banner& b);
  void close_section();
  void finish_sampler();
  void note_time(long long t);
  ControllerInfo& controller(const std::string& name);

  FigureSpool* spool_;
  Report report_;
  ChangeTracker changes_;
  ConfigKeeper config_;
  bool keep_config_ = false;
  std::unique_ptr<ErrorLogReader> error_log_;
  CounterFailures counter_failures_;
  long long line_no_ = 0;
  int iteration_ = 1;
  bool seen_banner_ = false;
  bool in_section_ = false;
  bool in_error_log_ = false;
  bool after_statistics_ = false;
  bool expect_date_ = false;
  bool in_license_ = false;
  bool in_vif_status_ = false;
  Section section_;

  // The sampler file being read.
  bool in_sampler_ = false;
  bool sampler_over_ = false;
  long long sampler_cut_lines_ = 0;
  std::string sampler_target_;
  std::string sampler_file_;
  TextLines sampler_lines_;
  std::vector<long long> sampler_stamps_;
  std::map<std::string, std::string> sampler_legend_;  // heading -> counter path
  std::map<std::string, std::size_t> series_index_;
  std::set<std::string> series_ids_;  // in lower case
};

}  // namespace orvex_view
