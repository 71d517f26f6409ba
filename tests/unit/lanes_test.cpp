// Controllers in lanes on the fake platform: real threads, real lane files.
// What lanes and their children write reaches the report, standard error
// and the error log in table order; the first end stops the rest.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/lanes.h"
#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/output.h"
#include "exec/process_runner.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

class LanesTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (const char* name : {"c1", "c2", "c3", "c4", "c5"}) add_controller(name);
    // A child writes into whatever standard output it was given.
    fake().child_script = [](const std::string& line) {
      FakePlatform::ChildScript script;
      script.writes = [line](const ChildStreams& streams) {
        std::string text = "child: " + line + "\n";
        if (streams.output_file.empty()) {
          std::fputs(text.c_str(), stdout);
        } else {
          std::FILE* out = std::fopen(streams.output_file.c_str(), "ab");
          std::fputs(text.c_str(), out);
          std::fclose(out);
        }
      };
      return script;
    };
  }

  struct Printed {
    std::string out, err;
    MaybeEnd end;
  };
  Printed run(const ControllerBody& body) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Printed printed;
    printed.end = for_each_controller(test::run_sink(), body);
    printed.out = testing::internal::GetCapturedStdout();
    printed.err = testing::internal::GetCapturedStderr();
    return printed;
  }
};

// Writes through the sink it is handed, as the phases do.
MaybeEnd ordinary(ControllerRecord& record, ServiceFlags& flags, TanvelCommandLists& lists,
                  CommandSink& sink) {
  progress(sink, "Checking " + record.name + "\n");
  report(sink, "before " + record.name + "\n");
  EXPECT_EQ(run_process(sink, "rsh.exe " + record.name + " version", &record),
            RunOutcome::completed);
  report(sink, "after " + record.name + "\n");
  flags.cifs = static_cast<int>(record.name[1] - '0');
  lists.config = {record.name};
  return std::nullopt;
}

std::string expected_report(int last) {
  std::string text;
  for (int i = 1; i <= last; ++i) {
    std::string name = "c" + std::to_string(i);
    text += "before " + name + "\nchild: rsh.exe " + name + " version\nafter " + name + "\n";
  }
  return text;
}

TEST_F(LanesTest, WhatLanesWriteComesInTableOrderWhateverTheWidth) {
  for (int width : {1, 2, 3, 8}) {
    SCOPED_TRACE(width);
    settings_to_set().parallel = width;
    test::write_file(process_state().error_log, "");
    Printed printed = run(ordinary);
    EXPECT_FALSE(printed.end);
    EXPECT_EQ(printed.out, expected_report(5));
    EXPECT_EQ(printed.err, "Checking c1\nChecking c2\nChecking c3\nChecking c4\nChecking c5\n");
    // The error log holds each controller's command, in table order.
    std::string log = error_log();
    std::size_t at = 0;
    for (const char* name : {"c1", "c2", "c3", "c4", "c5"}) {
      std::size_t found = log.find(std::string(" : rsh.exe ") + name + " version \r\n", at);
      ASSERT_NE(found, std::string::npos) << name << "\n" << log;
      at = found;
    }
    // What comes after reads the last controller's flags and lists.
    EXPECT_EQ(process_state().service_flags.cifs, 5);
    EXPECT_EQ(process_state().tanvel_lists.config, std::vector<std::string>{"c5"});
  }
}

TEST_F(LanesTest, ChildrenOfALaneWriteIntoItsFilesAndOthersIntoOurs) {
  settings_to_set().parallel = 3;
  run(ordinary);
  ASSERT_EQ(fake().started_streams.size(), 5u);
  for (const ChildStreams& streams : fake().started_streams) {
    EXPECT_THAT(streams.output_file, HasSubstr(process_state().temp_dir + "lane"));
    EXPECT_THAT(streams.error_file, HasSubstr(process_state().temp_dir + "lane"));
  }
  settings_to_set().parallel = 1;
  fake().started_streams.clear();
  run(ordinary);
  for (const ChildStreams& streams : fake().started_streams) EXPECT_TRUE(streams.inherited());
}

// c2 ends the run once the others are through: the report holds c1 and c2,
// and nothing of the controllers after the end.
TEST_F(LanesTest, TheFirstEndInTableOrderEndsTheRun) {
  settings_to_set().parallel = 4;
  std::atomic<int> finished{0};
  Printed printed = run([&](ControllerRecord& record, ServiceFlags& flags,
                            TanvelCommandLists& lists, CommandSink& sink) -> MaybeEnd {
    MaybeEnd end = ordinary(record, flags, lists, sink);
    if (record.name != "c2") {
      ++finished;
      return end;
    }
    while (finished.load() < 4) platform().sleep_ms(1);
    report_error(sink, "c2 is unreachable\n");
    return RunEnd{7, false};
  });
  ASSERT_TRUE(printed.end);
  EXPECT_EQ(printed.end->status, 7);
  EXPECT_EQ(printed.out, expected_report(2));
  EXPECT_EQ(printed.err, "Checking c1\nChecking c2\nc2 is unreachable\n");

  // The ended set is the handler's no more: a Ctrl-C now neither ends
  // clients for it nor copies what the later controllers wrote.
  fake().processes = {{40, "rsh.exe"}};
  testing::internal::CaptureStdout();
  stop_lanes_and_copy(test::run_sink());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fake().terminated.empty());
}

// A Ctrl-C while the run copies c2, the one that ends it, once c3 to c5 are
// through: the handler copies each of those once, in table order, and
// neither c1 nor c2 again.
TEST_F(LanesTest, ACtrlCCopiesEachLaneNotYetCopiedOnce) {
  settings_to_set().parallel = 5;
  fake().processes = {{40, "rsh.exe"}};
  std::atomic<int> others_done{0};
  std::promise<void> killed;
  std::future<void> handler_has_the_set = killed.get_future();
  std::atomic<bool> killed_once{false};
  fake().terminate_effect = [&](unsigned long) {
    if (!killed_once.exchange(true)) killed.set_value();
  };
  std::atomic<bool> stepped_in{false};
  std::thread handler;
  fake().stdout_effect = [&](std::string_view text) {
    if (text.rfind("before c2", 0) != 0 || stepped_in.exchange(true)) return;
    handler = std::thread([] { stop_lanes_and_copy(test::run_sink()); });
    // The handler ends the clients once it holds the set: from then on the
    // run cannot leave it before the handler is through. Bounded, so that a
    // handler that never gets there fails the test rather than hangs it.
    handler_has_the_set.wait_for(std::chrono::seconds(10));
  };
  Printed printed = run([&](ControllerRecord& record, ServiceFlags& flags,
                            TanvelCommandLists& lists, CommandSink& sink) -> MaybeEnd {
    MaybeEnd end = ordinary(record, flags, lists, sink);
    if (record.name == "c1") return end;
    if (record.name != "c2") {
      ++others_done;
      return end;
    }
    while (others_done.load() < 3) platform().sleep_ms(1);
    return RunEnd{7, false};
  });
  fake().stdout_effect = nullptr;
  if (handler.joinable()) handler.join();
  ASSERT_TRUE(stepped_in.load());
  ASSERT_TRUE(printed.end);
  EXPECT_EQ(printed.end->status, 7);
  EXPECT_EQ(printed.out, expected_report(5));
  EXPECT_EQ(printed.err, "Checking c1\nChecking c2\nChecking c3\nChecking c4\nChecking c5\n");
}

// The copying thread's gate passes, each answered by a Ctrl-C whose lane
// step is given a while to get through.
std::thread::id g_copier;
int g_copier_passes = 0;
bool g_handler_kept_waiting = false;
std::thread g_handler;

bool ctrl_c_at_the_second_pass(const CommandSink&) {
  if (std::this_thread::get_id() != g_copier || ++g_copier_passes != 2) return false;
  auto through = std::make_shared<std::promise<void>>();
  std::future<void> done = through->get_future();
  g_handler = std::thread([through] {
    stop_lanes_and_copy(test::run_sink());
    through->set_value();
  });
  // Joined after the run: a handler kept waiting gets through only once
  // this thread has let go of what it waits for.
  g_handler_kept_waiting = done.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
  return false;
}

// A lane that could not open its files is reported under the copying lock,
// which a Ctrl-C's lane step takes: that report must not stop at the gate.
TEST_F(LanesTest, ACtrlCWhileALanesFailureIsCopiedIsNotKeptWaiting) {
  settings_to_set().parallel = 2;
  process_state().temp_dir = scratch_.path() + "/missing/";
  g_copier = std::this_thread::get_id();
  g_copier_passes = 0;
  g_handler_kept_waiting = false;
  install_gate(ctrl_c_at_the_second_pass);
  Printed printed = run(ordinary);
  install_gate(nullptr);
  if (g_handler.joinable()) g_handler.join();
  ASSERT_TRUE(printed.end);
  EXPECT_THAT(printed.err, HasSubstr("Fatal: Couldn't create " + process_state().temp_dir +
                                     "lane1.out for c1.\n"));
  EXPECT_FALSE(g_handler_kept_waiting);
}

// c1 ends the run while c2's lane is starting its child: the end must wait
// for that start and end the child's tree, not read the lane as childless
// and leave the child running after the run.
TEST_F(LanesTest, AnEndDuringAChildStartEndsThatChildsTree) {
  settings_to_set().parallel = 2;
  std::atomic<bool> starting{false};
  std::atomic<unsigned long> c2_child{0};
  fake().child_script = [&](const std::string& line) {
    FakePlatform::ChildScript script;
    if (line != "rsh.exe c2 version") return script;
    script.effect = [&] {
      starting = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    // Runs until its tree is ended, or gives up after a few seconds.
    script.waiting = [&](unsigned long pid) {
      c2_child = pid;
      for (int i = 0; i < 500 && !fake().tree_ended(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    return script;
  };
  std::atomic<bool> c2_done{false};
  Printed printed = run([&](ControllerRecord& record, ServiceFlags&, TanvelCommandLists&,
                            CommandSink& sink) -> MaybeEnd {
    if (record.name == "c2") {
      EXPECT_EQ(run_process(sink, "rsh.exe c2 version", &record), RunOutcome::completed);
      c2_done = true;
      return std::nullopt;
    }
    if (record.name != "c1") return std::nullopt;
    while (!starting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return RunEnd{7, false};
  });
  // The c2 lane goes on once its child's tree is ended: it must be done with
  // its record before the test's state goes.
  for (int i = 0; i < 1000 && !c2_done.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(c2_done.load());
  ASSERT_TRUE(printed.end);
  EXPECT_EQ(printed.end->status, 7);
  ASSERT_NE(c2_child.load(), 0ul);
  EXPECT_TRUE(fake().tree_ended(c2_child.load()));
}

}  // namespace
}  // namespace orvex
