// The temp folder's room, looked at before the iterations: too little for
// what the run is asked to collect is warned about, with what it needs.
#include "app/temp_room.h"

#include "core/output.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class TempRoomTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // -t 1: one-second samples.
    RunSettings& s = settings_to_set();
    s.time = 1;
    s.samples = 58;
    s.sample_interval = 1;
    s.sampling_seconds = 50;
    s.filer_targets_given = true;
    ControllerRecord& c1 = add_controller("c1");
    c1.vif_names = {"vif1", "vif2"};
  }
};

// What a -t 1 run of one simulated controller with two interfaces, and the
// host, held in its temp folder at its fullest under Wine (sampler files,
// statit, the counter dump, the error log): the estimate must not fall
// below what was measured.
constexpr long long kMeasuredSimulatorRun = 640 * 1024;

TEST_F(TempRoomTest, EstimateCoversAMeasuredRunAndGrowsWithWhatIsAsked) {
  const std::vector<ControllerRecord>& controllers = process_state().controllers.records;
  const long long one = temp_room_needed(settings(), controllers);
  EXPECT_GE(one, kMeasuredSimulatorRun);
  settings_to_set().iterations = 5;
  EXPECT_GT(temp_room_needed(settings(), controllers), one);
  settings_to_set().iterations = 1;
  add_controller("c2");
  EXPECT_GT(temp_room_needed(settings(), process_state().controllers.records), one);
}

TEST_F(TempRoomTest, TooLittleRoomIsWarnedAboutWithWhatTheRunNeeds) {
  const long long needed = temp_room_needed(settings(), process_state().controllers.records);
  struct Case {
    const char* name;
    std::optional<long long> free;
    bool warned;
  };
  const Case cases[] = {
      {"a 256 KB file system", 256 * 1024, true},
      {"just enough", needed, false},
      {"the system cannot say", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(process_state().error_log, "");
    fake().free_bytes = c.free;
    fake().free_space_asked.clear();
    testing::internal::CaptureStderr();
    warn_if_temp_room_short(test::run_sink(), settings(), process_state().controllers.records,
                            process_state().temp_dir);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake().free_space_asked, std::vector<std::string>{process_state().temp_dir});
    if (!c.warned) {
      EXPECT_THAT(err, IsEmpty());
      EXPECT_THAT(error_log(), IsEmpty());
      continue;
    }
    const std::string text = format(
        "WARNING: The temp folder \"%s\" has 256 KB free, and this run needs about %lld KB there "
        "(1 controller(s), -t 1, -i 1): its samples and error log would be cut short. Free some "
        "room, or set tmp to a folder with more.",
        process_state().temp_dir.c_str(), (needed + 1023) / 1024);
    EXPECT_EQ(err, text + "\n");
    EXPECT_THAT(error_log(), HasSubstr(" : " + text + " \r\n"));
  }
}

}  // namespace
}  // namespace orvex
