#include "host/procfs.h"

#include <charconv>

namespace orvex {

namespace {

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

template <typename Each>
void for_each_line(std::string_view text, Each each) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(at, end - at));
    at = end + 1;
  }
}

// The whole word as a figure; a sign, a fraction or a trailing letter is not one.
template <typename Number>
std::optional<Number> number(std::string_view word) {
  Number value{};
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
  ProcStat stat;
  bool have_cpu = false;
  for_each_line(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words_of(line);
    if (w.size() < 2) return;
    if (w[0] == "cpu" && !have_cpu) {
      std::vector<unsigned long long> ticks;
      for (std::size_t i = 1; i < w.size(); ++i) {
        std::optional<unsigned long long> v = number<unsigned long long>(w[i]);
        if (!v) return;
        ticks.push_back(*v);
      }
      if (ticks.size() < 4) return;
      stat.cpu = std::move(ticks);
      have_cpu = true;
    } else if (w[0] == "intr") {
      stat.interrupts = number<unsigned long long>(w[1]);
    } else if (w[0] == "ctxt") {
      stat.context_switches = number<unsigned long long>(w[1]);
    } else if (w[0] == "procs_running") {
      stat.procs_running = number<unsigned long long>(w[1]);
    }
  });
  if (!have_cpu) return std::nullopt;
  return stat;
}

std::optional<unsigned long long> parse_meminfo_kb(std::string_view text, std::string_view key) {
  std::optional<unsigned long long> found;
  for_each_line(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words_of(line);
    if (found || w.size() < 2 || w[0].size() != key.size() + 1 || w[0].back() != ':' ||
        w[0].substr(0, key.size()) != key) {
      return;
    }
    if (w.size() >= 3 && w[2] != "kB") return;
    found = number<unsigned long long>(w[1]);
  });
  return found;
}

std::optional<unsigned long long> parse_pressure_some_total(std::string_view text) {
  std::optional<unsigned long long> found;
  for_each_line(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words_of(line);
    if (found || w.empty() || w[0] != "some") return;
    for (std::string_view word : w) {
      if (word.substr(0, 6) == "total=") found = number<unsigned long long>(word.substr(6));
    }
  });
  return found;
}

// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw"
std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  for_each_line(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words_of(line);
    if (w.size() < 5) return;
    std::size_t colon = w[2].find(':');
    if (colon == std::string_view::npos) return;
    std::optional<unsigned> major = number<unsigned>(w[2].substr(0, colon));
    std::optional<unsigned> minor = number<unsigned>(w[2].substr(colon + 1));
    if (!major || !minor) return;
    MountEntry entry;
    entry.major = *major;
    entry.minor = *minor;
    entry.mount_point = std::string(w[4]);
    for (std::size_t i = 5; i + 2 < w.size(); ++i) {
      if (w[i] == "-") {
        entry.source = std::string(w[i + 2]);
        break;
      }
    }
    mounts.push_back(std::move(entry));
  });
  return mounts;
}

// "   8       0 sda 1234 5 6789 ..."
std::vector<DiskCounters> parse_diskstats(std::string_view text) {
  std::vector<DiskCounters> disks;
  for_each_line(text, [&](std::string_view line) {
    std::vector<std::string_view> w = words_of(line);
    if (w.size() < 3 + kDiskstatsFields) return;
    std::optional<unsigned> major = number<unsigned>(w[0]);
    std::optional<unsigned> minor = number<unsigned>(w[1]);
    if (!major || !minor) return;
    DiskCounters disk;
    disk.major = *major;
    disk.minor = *minor;
    disk.name = std::string(w[2]);
    for (std::size_t f = 0; f < kDiskstatsFields; ++f) {
      std::optional<unsigned long long> v = number<unsigned long long>(w[3 + f]);
      if (!v) return;
      disk.fields[f] = *v;
    }
    disks.push_back(std::move(disk));
  });
  return disks;
}

}  // namespace orvex
