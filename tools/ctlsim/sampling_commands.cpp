/*
 * Answers sysstat, lun stats and vif stat in one pattern: build the columns, print a header, then
 * for each round sleep, draw a row, pass it through with_load, write it and flush. Each row comes
 * from a fresh Figures stream whose seed holds the round number and no clock time, so repeating a
 * command repeats its draws. The sleep comes first, so the first row appears one interval after
 * the header. lun stats can also store a reset time or print totals derived from it, and then it
 * does not sample.
 */
#include "sampling_commands.h"

#include <cstdio>
#include <cstdlib>

#include "columns.h"
#include "inventory.h"
#include "options.h"
#include "output.h"
#include "sim_time.h"
#include "state.h"
#include "workload.h"

namespace ctlsim {
namespace {

// Cannot clash with a count that was read: read_count accepts 1 and up, the vif_stat_rounds file 0
// and up.
constexpr long kForever = -1;
constexpr long kDefaultSysstatInterval = 15;
// Seconds a controller has been counting when nobody reset its counters.
constexpr long kUptimeSeconds = 3 * 86400;
const char kLunResetState[] = "lun_stats_reset";

const Column kSysstatColumns[] = {
    {"CPU", "", 4, 2, 95, true, 0},
    {"NFS", "ops/s", 6, 0, 9000, false, 0},
    {"CIFS", "ops/s", 6, 0, 3000, false, 0},
    {"Net in", "kB/s", 8, 0, 90000, false, 0},
    {"Net out", "kB/s", 8, 0, 90000, false, 0},
    {"Disk rd", "kB/s", 8, 0, 120000, false, 0},
    {"Disk wr", "kB/s", 8, 0, 120000, false, 0},
    {"Cache", "age", 5, 1, 60, false, 0},
};
// What -x adds to the plain columns.
const Column kExtendedColumns[] = {
    {"FCP", "ops/s", 6, 0, 4000, false, 0},
    {"iSCSI", "ops/s", 6, 0, 4000, false, 0},
    {"Cache", "hit", 5, 60, 100, true, 0},
    {"CP", "time", 5, 0, 100, true, 0},
    {"Disk", "util", 5, 1, 100, true, 0},
};
// The -M columns after ANY, AVG and one per processor.
const Column kDomainColumns[] = {
    {"Network", "", 8, 0, 60, true, 0}, {"Protocol", "", 8, 0, 60, true, 0},
    {"Storage", "", 8, 0, 60, true, 0}, {"Raid", "", 6, 0, 60, true, 0},
    {"Kahuna", "", 7, 0, 60, true, 0},
};

// Latency and Queue Length carry decimals, which marks them as averages; the totals in
// answer_lun_stats leave such columns out.
const Column kLunColumns[] = {
    {"Read", "Ops", 7, 0, 4000, false, 0},    {"Write", "Ops", 7, 0, 4000, false, 0},
    {"Other", "Ops", 7, 0, 400, false, 0},    {"QFull", "", 6, 0, 3, false, 0},
    {"Read", "kB", 8, 0, 60000, false, 0},    {"Write", "kB", 8, 0, 60000, false, 0},
    {"Latency", "ms", 8, 10, 4000, false, 2}, {"Queue", "Length", 7, 100, 3200, false, 2},
};
// What -o adds to the LUN columns.
const Column kPartnerColumns[] = {
    {"Partner", "Ops", 8, 0, 300, false, 0},
    {"Partner", "kB", 8, 0, 9000, false, 0},
};

// N is deduced from the array, so a table can gain or lose rows without a separate count to keep
// in step.
template <size_t N>
void append_columns(std::vector<Column>* columns, const Column (&table)[N]) {
  columns->insert(columns->end(), table, table + N);
}

// The same parts give the same text and so the same figures. The line breaks keep the parts apart:
// without them "x1" in round 1 and "x" in round 11 would both end in "x11".
std::string seed(const CommandContext& context, const std::string& what, long round) {
  return context.controller.host + "/" + context.tanvel + "\n" + what + "\n" + std::to_string(round);
}

// Counts come as one word; a missing word gives the default.
bool read_count(const Options& options, char letter, long fallback, long* out) {
  // The fallback is not held to the minimum of 1, which is how kForever gets through.
  if (!options.has(letter)) {
    *out = fallback;
    return true;
  }
  return parse_count(options.value(letter), 1, out);
}

// The argument done is the number of finished rounds: a count of 3 runs rounds 0, 1 and 2, a count
// of 0 runs none.
bool more_rounds(long done, long count) { return count == kForever || done < count; }

// The -M figures: ANY is the busiest processor, AVG their mean.
void fill_processor_summary(Row* row, int processors) {
  // Overwrites the figures drawn for the first two columns and reads the processors from index 2
  // on. It needs at least one processor, as it divides by their number. Processors at 10 and 15
  // give ANY 15 and AVG 12, the fraction being dropped.
  long sum = 0, busiest = 0;
  for (int i = 0; i < processors; ++i) {
    long value = (*row)[2 + i];
    sum += value;
    if (value > busiest) busiest = value;
  }
  (*row)[0] = busiest;
  (*row)[1] = sum / processors;
}

}  // namespace

void answer_sysstat(const CommandContext& context, const Words& args) {
  const char usage[] = "usage: sysstat [-c count] [-s] [-x | -M] [interval]\n";
  Options options;
  std::string bad;
  long count = 0, interval = kDefaultSysstatInterval;
  // parse_options has to run first, because the later tests read what it filled in. Without an
  // operand the interval keeps its default of 15.
  if (!parse_options(args, "sc:xM", &options, &bad) || options.operands.size() > 1 ||
      (options.has('x') && options.has('M')) || !read_count(options, 'c', kForever, &count) ||
      (options.operands.size() == 1 && !parse_count(options.operands[0], 1, &interval))) {
    write_err(usage);
    return;
  }
  int processors = options.has('M') ? processor_count(context.controller) : 0;
  std::vector<Column> columns;
  if (options.has('M')) {
    // ANY and AVG must stay first with the processors right after them, since
    // fill_processor_summary works by position.
    columns.push_back({"ANY", "", 4, 0, 100, true, 0});
    columns.push_back({"AVG", "", 4, 0, 100, true, 0});
    for (int i = 0; i < processors; ++i)
      columns.push_back({"CPU" + std::to_string(i), "", 5, 1, 98, true, 0});
    append_columns(&columns, kDomainColumns);
  } else {
    append_columns(&columns, kSysstatColumns);
    if (options.has('x')) append_columns(&columns, kExtendedColumns);
  }
  // Without a count the rows never end, so -s is then ignored and no rows pile up in memory.
  bool summary = options.has('s') && count != kForever;
  const double load = load_factor(context.controller);
  std::vector<Row> rows;
  write_out(header_lines(columns));
  fflush(stdout);
  for (long round = 0; more_rounds(round, count); ++round) {
    sim_sleep(static_cast<double>(interval));
    // The words of the command are part of the seed, so "sysstat 1" and "sysstat -x 1" draw from
    // different streams.
    Figures figures(seed(context, "sysstat " + join_words(args), round));
    Row row = with_load(columns, draw_row(columns, &figures), load);
    // Done after with_load, so that ANY and AVG agree with the processor figures printed beside
    // them.
    if (options.has('M')) fill_processor_summary(&row, processors);
    write_out(row_line(columns, row));
    fflush(stdout);
    if (summary) rows.push_back(row);
  }
  if (!summary) return;
  // The fixed text takes 43 characters and two positive 64-bit numbers at most 19 digits each, so
  // 96 bytes are enough.
  char title[96];
  snprintf(title, sizeof title, "--\nSummary Statistics (%ld samples %ld secs/avg)\n", count, interval);
  // A summary implies a count of at least 1, so rows is not empty here.
  std::vector<Row> extremes = min_avg_max(rows);
  write_out(title + header_lines(columns, "Min") + row_line(columns, extremes[0], "Min") +
            row_line(columns, extremes[1], "Avg") + row_line(columns, extremes[2], "Max"));
}

void answer_lun_stats(const CommandContext& context, const Words& args) {
  const char usage[] = "usage: lun stats [-z] [-o] [-c count] [-i interval] [lun_path ...]\n";
  Options options;
  std::string bad;
  long count = 0, interval = 0;
  if (!parse_options(args, "zoc:i:", &options, &bad)) {
    write_err(usage);
    return;
  }
  // Either option alone starts sampling: "-i 5" prints every 5 seconds without end, "-c 3" prints
  // three rounds one second apart.
  bool sampling = options.has('c') || options.has('i');
  if (!read_count(options, 'c', kForever, &count) || !read_count(options, 'i', 1, &interval)) {
    write_err(usage);
    return;
  }
  std::vector<std::string> luns = lun_paths(context.controller);
  // Every named path is checked before anything is written or reset, so one unknown LUN ends the
  // whole command. Names must match exactly.
  for (const std::string& path : options.operands) {
    bool known = false;
    for (const std::string& lun : luns) known = known || lun == path;
    if (!known) {
      write_err("lun stats: " + path + ": No such LUN\n");
      return;
    }
  }
  if (!options.operands.empty()) luns = options.operands;
  if (options.has('z')) {
    // One reset time is kept for the controller, not one per LUN.
    write_state_file(context.controller, kLunResetState, std::to_string(wall_clock_ms()) + "\n");
    return;
  }
  std::vector<Column> columns(std::begin(kLunColumns), std::end(kLunColumns));
  if (options.has('o')) append_columns(&columns, kPartnerColumns);
  const double load = load_factor(context.controller);
  if (!sampling) {
    // Totals: per-second figures times the seconds since the last reset.
    std::string reset;
    // Holds when no reset is stored; otherwise the stored wall-clock milliseconds are turned into
    // simulated seconds.
    double seconds = kUptimeSeconds;
    if (read_state_file(context.controller, kLunResetState, &reset))
      seconds = sim_seconds_since(atoll(reset.c_str()));
    std::string text;
    for (const std::string& lun : luns) {
      // The round is fixed at 0, so the drawn rates stay the same from call to call and the totals
      // grow with time: at 100 per second, 60 seconds give 6000 and 90 give 9000.
      Figures figures(seed(context, "lun totals " + lun, 0));
      Row row = with_load(columns, draw_row(columns, &figures), load);
      text += "    " + lun + "  (" + std::to_string(static_cast<long>(seconds)) + " seconds since last reset)\n";
      for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].decimals > 0) continue;  // averages have no total
        long total = static_cast<long>(row[i] * seconds);
        text += "        " + columns[i].head + " " + columns[i].unit + ": " + std::to_string(total) + "\n";
      }
    }
    write_out(text);
    return;
  }
  std::string header = header_lines(columns);
  // Ends the first header line with the title of the LUN names. The header must contain a line
  // break, as insert throws on npos.
  header.insert(header.find('\n'), "  LUN");
  write_out(header);
  fflush(stdout);
  for (long round = 0; more_rounds(round, count); ++round) {
    sim_sleep(static_cast<double>(interval));
    // Gathers the rows of all LUNs, so that one round is written in one go.
    std::string text;
    for (const std::string& lun : luns) {
      // Each LUN has its own stream, so naming fewer LUNs does not change the draws of the others.
      Figures figures(seed(context, "lun stats " + lun, round));
      std::string line = row_line(columns, with_load(columns, draw_row(columns, &figures), load));
      // Drops the row's line break so that the LUN name can follow on the same line.
      line.pop_back();
      text += line + "  " + lun + "\n";
    }
    write_out(text);
    fflush(stdout);
  }
}

void answer_vif_stat(const CommandContext& context, const Words& args) {
  long interval = 1;
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !parse_count(args[1], 1, &interval))) {
    write_err("usage: vif stat <vif_name> [interval]\n");
    return;
  }
  const std::string& name = args[0];
  if (!known_vif(context.controller, name)) {
    write_err("vif: " + name + ": no such virtual interface\n");
    return;
  }
  long rounds = kForever;
  std::string text;
  // A missing file or a text that is no count means endless rows; 0 is valid and leaves just the
  // header.
  if (context.controller.read("vif_stat_rounds", &text) && !parse_count(trim(text), 0, &rounds))
    rounds = kForever;
  const std::vector<Column> columns = {
      {"In", "packets", 9, 0, 80000, false, 0}, {"Out", "packets", 9, 0, 80000, false, 0},
      {"In", "errors", 7, 0, 2, false, 0},      {"Out", "errors", 7, 0, 2, false, 0},
  };
  const double load = load_factor(context.controller);
  write_out("Virtual interface (trunk) " + name + "\n" + header_lines(columns));
  fflush(stdout);
  for (long round = 0; more_rounds(round, rounds); ++round) {
    sim_sleep(static_cast<double>(interval));
    // The interval is not in the seed, so the draws are the same at any pace.
    Figures figures(seed(context, "vif stat " + name, round));
    write_out(row_line(columns, with_load(columns, draw_row(columns, &figures), load)));
    fflush(stdout);
  }
}

}  // namespace ctlsim
