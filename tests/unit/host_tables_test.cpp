// Both hosts' tables: what every row must hold, the run's modes choosing
// among them alike, the Linux lines as sh itself reads them, and a missing
// Linux tool, which changes nothing but the error log.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "app/phases.h"
#include "core/shell_dialect.h"
#include "exec/working_files.h"
#include "host/host_commands.h"
#include "host/host_monitors.h"
#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

struct HostCase {
  const char* name;
  const HostTables& tables;
  const ShellDialect& (*dialect)();
};

const HostCase kHosts[] = {
    {"windows", kWindowsHostTables, cmd_dialect},
    {"linux", kLinuxHostTables, sh_dialect},
};

class DialectScope {
 public:
  explicit DialectScope(const ShellDialect& d) { install_dialect(d); }
  ~DialectScope() { install_dialect(cmd_dialect()); }
};

std::vector<std::string> commands_of(const HostTables& tables, HostPhase phase,
                                     const std::string& kind) {
  std::vector<std::string> out;
  for (const HostCommandGroup& g : tables.commands) {
    if (g.phase == phase && g.kind == kind)
      out.insert(out.end(), g.commands.begin(), g.commands.end());
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Each run of digits as one N: times and stamps differ from run to run.
std::string digits_masked(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      out += text[i];
    } else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') {
      out += 'N';
    }
  }
  return out;
}

// The lines that begin so, without that beginning.
std::vector<std::string> lines_after(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind(start, 0) == 0) found.push_back(line.substr(start.size()));
  }
  return found;
}

TEST(HostTables, EveryRowOfBothHostsHoldsWhatTheReportNeeds) {
  for (const HostCase& host : kHosts) {
    SCOPED_TRACE(host.name);
    // The same sections in the same order on both: the report's labels.
    std::vector<std::pair<HostPhase, std::string>> sections;
    for (const HostCommandGroup& g : host.tables.commands) {
      sections.emplace_back(g.phase, g.kind);
      std::set<std::string> seen;
      for (const char* c : g.commands) EXPECT_TRUE(seen.insert(c).second) << "twice: " << c;
    }
    EXPECT_THAT(
        sections,
        ElementsAre(Pair(HostPhase::prestats, "CONFIG"), Pair(HostPhase::prestats, "PERF"),
                    Pair(HostPhase::poststats, "CONFIG"), Pair(HostPhase::poststats, "PERF")));
    // A counter read before the period is read after it, to be subtracted.
    EXPECT_EQ(commands_of(host.tables, HostPhase::prestats, "PERF"),
              commands_of(host.tables, HostPhase::poststats, "PERF"));
    EXPECT_THAT(commands_of(host.tables, HostPhase::prestats, "PERF"), Not(IsEmpty()));
    // Each file in the host's folder has one producer.
    std::set<std::string> files;
    for (const HostMonitor& m : host.tables.monitors) files.insert(m.file);
    for (const HostExportRow& row : host.tables.exports) {
      EXPECT_TRUE(files.insert(row.file).second) << "two producers: " << row.file;
    }
  }
}

// The platform execs a line: anything of sh's own grammar in a row would
// run part of it without the error log's redirection, or redirect it
// elsewhere. And an operator without root must get every answer.
TEST(HostTables, EveryLinuxLineIsOneToolThatNeedsNoRoot) {
  const std::string grammar = ";&|<>`$()\\\"'*?~#\n\r\t";
  const std::set<std::string> root_only = {
      "sudo",   "su",        "doas",     "multipath", "multipathd", "dmsetup", "smartctl",
      "hdparm", "fdisk",     "sfdisk",   "blockdev",  "lvm",        "lvs",     "pvs",
      "vgs",    "dmidecode", "iptables", "nft",       "sg_inq"};
  // Files only root may read: the kernel's memory and log, debugfs, and the
  // initiator's configuration, which holds its CHAP secrets.
  const std::vector<std::string> root_files = {"/proc/kcore", "/proc/kmsg", "/sys/kernel/debug",
                                               "/etc/shadow", "/etc/iscsi"};
  std::vector<std::string> lines;
  for (const HostCommandGroup& g : kLinuxHostCommandTable)
    lines.insert(lines.end(), g.commands.begin(), g.commands.end());
  for (const HostExportRow& row : kLinuxHostExportTable) {
    EXPECT_EQ(row.runner, ExportRunner::tool_output) << row.file;
    lines.push_back(row.subject);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find_first_of(grammar), std::string::npos);
    EXPECT_EQ(line.find("  "), std::string::npos);
    const std::string tool = line.substr(0, line.find(' '));
    EXPECT_EQ(root_only.count(tool), 0u);
    EXPECT_EQ(tool.find('/'), std::string::npos) << "found by the search path, not named by folder";
    for (const std::string& file : root_files) EXPECT_THAT(line, Not(HasSubstr(file)));
  }
}

class HostTablesTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The monitors' bodies are not what these tests are about.
    fake().thread_script = [](std::size_t) {
      ThreadScript s;
      s.start = ThreadScript::Start::hang;
      return s;
    };
  }
  void TearDown() override { install_dialect(cmd_dialect()); }

  struct Collected {
    std::string prestats, poststats;
    MaybeEnd end;
  };
  // The host's part of one iteration as the phases run it, the files typed
  // into the poststats section.
  Collected collect(const RunSettings& run, const HostTables& tables) {
    Collected got;
    testing::internal::CaptureStdout();
    got.end = run_host_prestats(test::run_sink(), run, "HOST1", tables);
    if (!got.end) got.end = start_host_background(test::run_sink(), run, "HOST1", tables);
    got.prestats = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    if (!got.end) got.end = run_host_poststats(test::run_sink(), run, "HOST1", tables);
    if (!got.end) got.end = dump_temp_files(test::run_sink(), "HOST1");
    got.poststats = testing::internal::GetCapturedStdout();
    return got;
  }
  std::string host_file(const std::string& name) { return host_file_path("HOST1", name); }
};

// The modes choose the same things from either host's tables: -p leaves out
// the CONFIG commands and the exports, -c the PERF commands and the
// monitors, -x runs nothing and only echoes the commands.
TEST_F(HostTablesTest, ModesChooseAlikeFromBothHostsTables) {
  struct Case {
    std::vector<std::string> args;
    bool config, perf;
    std::string label_left;
  };
  const Case cases[] = {
      {{"-t", "2"}, true, true, "PERF HOST1 POSTSTATS"},
      {{"-p"}, false, true, "PERF HOST1 POSTSTATS"},
      {{"-c"}, true, false, "CONFIG HOST1 POSTSTATS"},
  };
  for (const HostCase& host : kHosts) {
    DialectScope scope(host.dialect());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(host.name) + " " + ::testing::PrintToString(c.args));
      process_state().temp_files.clear();
      fake().thread_events.clear();
      settings_to_set() = RunSettings{};
      const RunSettings& run = test::settings_after(c.args);
      Collected got = collect(run, host.tables);
      EXPECT_FALSE(got.end.has_value());

      std::vector<std::string> prestats, poststats, files;
      auto add = [](std::vector<std::string>& to, const std::string& label,
                    const std::vector<std::string>& commands) {
        for (const std::string& command : commands) to.push_back(label + " =-=-=-=-=-= " + command);
      };
      if (c.config) {
        add(prestats, "CONFIG HOST1 PRESTATS",
            commands_of(host.tables, HostPhase::prestats, "CONFIG"));
        for (const HostExportRow& row : host.tables.exports) files.push_back(host_file(row.file));
      }
      if (c.perf) {
        add(prestats, "PERF HOST1 PRESTATS", commands_of(host.tables, HostPhase::prestats, "PERF"));
        add(poststats, "PERF HOST1 POSTSTATS",
            commands_of(host.tables, HostPhase::poststats, "PERF"));
        for (const HostMonitor& m : host.tables.monitors) files.push_back(host_file(m.file));
      }
      // The host's files are typed under the label the poststats left.
      for (const std::string& file : files) {
        // A banner shows the temp directory as "..." and its separator.
        const std::string shown =
            "..." + dialect().separator() + file.substr(process_state().temp_dir.size());
        poststats.push_back(c.label_left + " =-=-=-=-=-= type " + shown);
      }
      EXPECT_THAT(lines_after(got.prestats, "=-=-=-=-=-= "), ElementsAreArray(prestats));
      EXPECT_THAT(lines_after(got.poststats, "=-=-=-=-=-= "), ElementsAreArray(poststats));
      EXPECT_EQ(process_state().temp_files.all(), files);
      EXPECT_EQ(fake().thread_events.size(), c.perf ? host.tables.monitors.size() : 0u);
      EXPECT_EQ(process_state().run_output.section_label(), c.label_left);
    }
  }
}

TEST_F(HostTablesTest, PretendEchoesEachHostsCommandsInItsDialectAndStartsNothing) {
  for (const HostCase& host : kHosts) {
    SCOPED_TRACE(host.name);
    DialectScope scope(host.dialect());
    fake().interpreted.clear();
    settings_to_set() = RunSettings{};
    const RunSettings& run = test::settings_after({"-x"});
    Collected got = collect(run, host.tables);
    EXPECT_FALSE(got.end.has_value());
    std::vector<std::string> echoed;
    for (HostPhase phase : {HostPhase::prestats, HostPhase::poststats}) {
      for (const char* kind : {"CONFIG", "PERF"}) {
        for (const std::string& c : commands_of(host.tables, phase, kind)) {
          echoed.push_back(host.dialect().echo("Host: " + c));
        }
      }
    }
    EXPECT_THAT(fake().interpreted, ElementsAreArray(echoed));
    EXPECT_THAT(fake().started, IsEmpty());
    EXPECT_THAT(fake().thread_events, IsEmpty());
    EXPECT_THAT(process_state().temp_files.all(), IsEmpty());
  }
}

// The host's kind chooses the tables the phases run, and -F leaves the host
// out before they are asked: no banner of the host, and no command, export
// or monitor of its tables.
TEST_F(HostTablesTest, ThePhasesRunTheKindsTablesOrNoneWithF) {
  const struct {
    HostKind kind;
    const HostTables& tables;
    const HostTables& other;
  } kinds[] = {{HostKind::windows_host, kWindowsHostTables, kLinuxHostTables},
               {HostKind::linux_host, kLinuxHostTables, kWindowsHostTables}};
  auto lines_of_tables = [](const HostTables& tables) {
    std::vector<std::string> lines;
    for (const HostCommandGroup& g : tables.commands) {
      lines.insert(lines.end(), g.commands.begin(), g.commands.end());
    }
    for (const HostExportRow& row : tables.exports) lines.push_back(row.file);
    return lines;
  };
  for (const auto& k : kinds) {
    fake().kind = k.kind;
    for (bool left_out : {false, true}) {
      SCOPED_TRACE(std::string(k.kind == HostKind::linux_host ? "linux" : "windows") +
                   (left_out ? " -F" : ""));
      fake().started.clear();
      fake().interpreted.clear();
      fake().thread_events.clear();
      process_state().temp_files.clear();
      settings_to_set() = RunSettings{};
      RunSettings& run = test::settings_after({"-t", "1"});
      run.host_capture = !left_out;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      EXPECT_FALSE(prestats_phase(test::run_sink()).has_value());
      EXPECT_FALSE(poststats_phase(test::run_sink()).has_value());
      const std::string out = testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      std::vector<std::string> lines = fake().started;
      lines.insert(lines.end(), fake().interpreted.begin(), fake().interpreted.end());
      auto asked = [&](const std::string& what) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.find(what) != std::string::npos;
        });
      };
      for (const std::string& what : lines_of_tables(k.tables)) {
        EXPECT_EQ(asked(what), !left_out) << what;
      }
      for (const std::string& what : lines_of_tables(k.other)) EXPECT_FALSE(asked(what)) << what;
      // The phases' date lines name the host whatever -F says; its own
      // sections do not open.
      EXPECT_EQ(out.find("BEGIN PRESTATS =-=-=-=-=-= HOST1") != std::string::npos, !left_out);
      EXPECT_EQ(out.find("BEGIN POSTSTATS =-=-=-=-=-= HOST1") != std::string::npos, !left_out);
      EXPECT_EQ(fake().thread_events.size(), left_out ? 0u : k.tables.monitors.size());
      EXPECT_EQ(process_state().temp_files.all().empty(), left_out);
    }
  }
}

// Stand-ins for the Linux tools in a folder of their own, which is the
// whole search path of the lines run here by sh: each says on standard
// output and on standard error which tool it is and what it was asked.
class LinuxHostLinesTest : public HostTablesTest {
 protected:
  void SetUp() override {
    HostTablesTest::SetUp();
    install_dialect(sh_dialect());
    // A blank and a quote in the folders: the lines must quote them for sh.
    const std::string temp = scratch_.path() + "/t x'y/orvex/812/";
    std::filesystem::create_directories(temp + "HOST1");
    process_state().temp_dir = temp;
    process_state().error_log = temp + "error.log";
    test::write_file(process_state().error_log, "");
    tools_ = scratch_.path() + "/tools";
    std::filesystem::create_directories(tools_);
    std::filesystem::create_symlink("/usr/bin/env", tools_ + "/env");
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", tools_.c_str(), 1);
    // Each child line runs as the platform starts it: sh execs it.
    fake().child_script = [](const std::string& line) {
      FakePlatform::ChildScript script;
      script.effect = [line] { std::system(("exec " + line).c_str()); };
      return script;
    };
  }
  void TearDown() override {
    if (saved_path_) setenv("PATH", saved_path_->c_str(), 1);
    HostTablesTest::TearDown();
  }
  void add_stand_in(const std::string& tool) {
    const std::string path = tools_ + "/" + tool;
    test::write_file(path,
                     "#!/bin/sh\n"
                     "printf 'OUT %s\\n' \"${0##*/}${*:+ $*}\"\n"
                     "printf 'ERR %s\\n' \"${0##*/}${*:+ $*}\" >&2\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  void add_real(const std::string& tool, const std::string& at) {
    std::filesystem::create_symlink(at, tools_ + "/" + tool);
  }

  std::string tools_;
  std::optional<std::string> saved_path_;
};

// Every command's output lands in the report after its banner, every
// export's in its file, and what either says on standard error in the
// error log: the sh dialect's quoting and redirections as sh reads them.
TEST_F(LinuxHostLinesTest, EachLinesOutputGoesWhereItBelongsAndItsErrorsIntoTheLog) {
  std::vector<std::string> every;
  for (const HostCommandGroup& g : kLinuxHostCommandTable)
    every.insert(every.end(), g.commands.begin(), g.commands.end());
  for (const HostExportRow& row : kLinuxHostExportTable) every.push_back(row.subject);
  for (const std::string& line : every) {
    const std::string tool = line.substr(0, line.find(' '));
    if (!std::filesystem::exists(tools_ + "/" + tool)) add_stand_in(tool);
  }
  const RunSettings& run = test::settings_after({"-t", "2"});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(run_host_prestats(test::run_sink(), run, "HOST1", kLinuxHostTables));
  EXPECT_FALSE(start_host_background(test::run_sink(), run, "HOST1", kLinuxHostTables));
  EXPECT_FALSE(run_host_poststats(test::run_sink(), run, "HOST1", kLinuxHostTables));
  std::string report = testing::internal::GetCapturedStdout();

  std::vector<std::string> commands;
  for (HostPhase phase : {HostPhase::prestats, HostPhase::poststats}) {
    for (const char* kind : {"CONFIG", "PERF"}) {
      for (const std::string& c : commands_of(kLinuxHostTables, phase, kind)) commands.push_back(c);
    }
  }
  // Each output right after its banner.
  std::vector<std::string> after_banner;
  std::vector<std::string> lines = lines_of(report);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("=-=-=-=-=-= ", 0) == 0) after_banner.push_back(lines[i + 1]);
  }
  std::vector<std::string> said;
  for (const std::string& c : commands) said.push_back("OUT " + c);
  EXPECT_THAT(after_banner, ElementsAreArray(said));
  EXPECT_THAT(report, Not(HasSubstr("ERR ")));

  // In the order they ran: the exports between the two phases.
  std::vector<std::string> complained;
  for (const std::string& c : commands_of(kLinuxHostTables, HostPhase::prestats, "CONFIG"))
    complained.push_back(c);
  for (const std::string& c : commands_of(kLinuxHostTables, HostPhase::prestats, "PERF"))
    complained.push_back(c);
  for (const HostExportRow& row : kLinuxHostExportTable) complained.push_back(row.subject);
  for (const std::string& c : commands_of(kLinuxHostTables, HostPhase::poststats, "PERF"))
    complained.push_back(c);
  for (const HostExportRow& row : kLinuxHostExportTable) {
    EXPECT_EQ(test::read_file(host_file(row.file)), "OUT " + std::string(row.subject) + "\n")
        << row.file;
  }
  EXPECT_THAT(lines_after(error_log(), "ERR "), ElementsAreArray(complained));
  EXPECT_THAT(error_log(), Not(HasSubstr("OUT ")));
}

// sysctl lives in /usr/sbin, which a user's search path on Debian lacks:
// the export still finds it there. Run with the host's own tool.
TEST_F(LinuxHostLinesTest, AnExportFindsItsToolInTheAdministratorsFolders) {
  if (!std::filesystem::exists("/usr/sbin/sysctl") && !std::filesystem::exists("/sbin/sysctl")) {
    GTEST_SKIP() << "this host has no sysctl";
  }
  const std::vector<HostCommandGroup> no_commands;
  const std::vector<HostExportRow> exports = {
      {"sysinfo_sysctl.out", ExportRunner::tool_output, "sysctl vm.swappiness"}};
  const RunSettings& run = test::settings_after({"-c"});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(start_host_background(test::run_sink(), run, "HOST1",
                                     {no_commands, exports, kLinuxHostMonitors}));
  testing::internal::GetCapturedStdout();
  EXPECT_THAT(test::read_file(host_file("sysinfo_sysctl.out")), HasSubstr("vm.swappiness = "));
  EXPECT_THAT(error_log(), Not(HasSubstr("not found")));
}

// A tool the host lacks, as a command and as an export: the shell's line
// naming it in the error log is the only trace. The report keeps every
// banner and timing line, the next command runs, the other exports are
// written, and the missing export is typed as an empty file.
TEST_F(LinuxHostLinesTest, AMissingToolChangesNothingButTheErrorLog) {
  const std::vector<HostCommandGroup> commands = {
      {HostPhase::prestats, "CONFIG", {"uname -a", "orvex-absent-tool -a", "lsblk -t"}},
      {HostPhase::prestats, "PERF", {}},
      {HostPhase::poststats, "CONFIG", {}},
      {HostPhase::poststats, "PERF", {}},
  };
  const std::vector<HostExportRow> exports = {
      {"sysinfo_cpu.out", ExportRunner::tool_output, "lscpu"},
      {"sysinfo_iscsi.out", ExportRunner::tool_output, "orvex-absent-tool -m session"},
      {"sysinfo_nfs.out", ExportRunner::tool_output, "nfsstat -m"},
  };
  const HostTables tables{commands, exports, kLinuxHostMonitors};
  for (const char* tool : {"uname", "lsblk", "lscpu", "nfsstat"}) add_stand_in(tool);
  add_real("cat", "/bin/cat");

  // Once with the tool there, once without; everything else alike.
  struct Run {
    std::string prestats, poststats, errors;
    std::vector<std::string> started, files;
  };
  auto run_once = [&](bool present) {
    const std::string absent = tools_ + "/orvex-absent-tool";
    if (present)
      add_stand_in("orvex-absent-tool");
    else
      std::filesystem::remove(absent);
    test::write_file(process_state().error_log, "");
    process_state().temp_files.clear();
    fake().started.clear();
    settings_to_set() = RunSettings{};
    Collected got = collect(test::settings_after({"-c"}), tables);
    EXPECT_FALSE(got.end.has_value());
    return Run{digits_masked(got.prestats), digits_masked(got.poststats), error_log(),
               fake().started, process_state().temp_files.all()};
  };
  Run with = run_once(true);
  Run without = run_once(false);

  // What the tool itself wrote, which is all that may differ.
  auto without_tools_text = [](const std::string& text) {
    std::string kept;
    for (const std::string& line : lines_of(text)) {
      if (line.rfind("OUT orvex-absent-tool", 0) != 0 &&
          line.rfind("ERR orvex-absent-tool", 0) != 0) {
        kept += line + "\n";
      }
    }
    return kept;
  };
  EXPECT_THAT(with.prestats, HasSubstr("OUT orvex-absent-tool -a"));
  EXPECT_THAT(with.poststats, HasSubstr("OUT orvex-absent-tool -m session"));
  EXPECT_EQ(without.started, with.started);
  EXPECT_EQ(without.files, with.files);
  EXPECT_EQ(without_tools_text(without.prestats), without_tools_text(with.prestats));
  EXPECT_EQ(without_tools_text(without.poststats), without_tools_text(with.poststats));
  EXPECT_EQ(test::read_file(host_file("sysinfo_iscsi.out")), "");

  // The error log as before, the tool's own lines aside, and two lines
  // more: the shell's, naming the tool, one for each line that ran it.
  std::vector<std::string> before = lines_of(digits_masked(without_tools_text(with.errors)));
  std::vector<std::string> after = lines_of(digits_masked(without.errors));
  std::vector<std::string> added;
  std::multiset<std::string> left(before.begin(), before.end());
  for (const std::string& line : after) {
    auto it = left.find(line);
    if (it != left.end()) {
      left.erase(it);
    } else {
      added.push_back(line);
    }
  }
  EXPECT_THAT(left, IsEmpty());
  ASSERT_EQ(added.size(), 2u) << without.errors;
  for (const std::string& line : added) EXPECT_THAT(line, HasSubstr("orvex-absent-tool"));
  std::erase_if(after, [&](const std::string& line) {
    return std::find(added.begin(), added.end(), line) != added.end();
  });
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace orvex
