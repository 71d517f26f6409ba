// Every file the product plans for the report is one the viewer knows by
// name: a sampler or monitor renamed in one place and not the other would
// otherwise be read as an unknown table, or not plotted at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "background/sampler_table.h"
#include "host/host_commands.h"
#include "sampler_files.h"
#include "support/background_support.h"

namespace orvex {
namespace {

bool known_to_viewer(const std::string& name) {
  // The viewer's row for names it does not know matches on nothing.
  return *orvex_view::sampler_file(name).suffix != '\0';
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

class PlannedFilesTest : public test::CoreTest {};

TEST_F(PlannedFilesTest, EveryControllerSamplerFileIsKnownToTheViewer) {
  ControllerRecord& c = add_controller("c1");
  // Every row applies: stats, a block licence, interfaces, stutter statit,
  // and an interval other than one second.
  c.stats_enabled = 1;
  c.vif_names = {"vif0", "e0a"};
  c.statit_mode = StatitMode::stutter;
  ServiceFlags flags;
  flags.fcp = 1;
  const RunSettings& run = test::settings_after({"-t", "5"});
  std::vector<PlannedSampler> plan = plan_controller_samplers(c, run, flags);
  ASSERT_GE(plan.size(), 8u);
  for (const PlannedSampler& sampler : plan) {
    EXPECT_TRUE(known_to_viewer(sampler.file)) << sampler.file;
  }
}

TEST_F(PlannedFilesTest, EveryHostMonitorAndExportFileIsKnownToTheViewer) {
  fake().thread_script = [](std::size_t) {
    ThreadScript s;
    s.start = ThreadScript::Start::hang;
    return s;
  };
  const RunSettings& run = test::settings_after({"-t", "1"});
  for (const HostTables* tables : {&kWindowsHostTables, &kLinuxHostTables}) {
    process_state().temp_files.clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(start_host_background(test::run_sink(), run, "HOST1", *tables).has_value());
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> files = process_state().temp_files.all();
    ASSERT_GE(files.size(), 5u);
    for (const std::string& path : files) {
      EXPECT_TRUE(known_to_viewer(base_name(path))) << path;
    }
  }
}

}  // namespace
}  // namespace orvex
