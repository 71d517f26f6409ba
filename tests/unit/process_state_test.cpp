// What a run installs and marks goes with its process state, so that no
// test inherits the run of the one before.
#include "orvex/process_state.h"

#include "core/main_thread_gate.h"
#include "core/thread_role.h"
#include "exec/process_runner.h"
#include "exec/ssh_shares.h"
#include "support/test_support.h"

namespace orvex {
namespace {

class ProcessStateTest : public test::CoreTest {};

bool stop_everyone(const CommandSink&) { return true; }
void note_nothing(const CommandSink&, const ControllerRecord*, const std::string&) {}

TEST_F(ProcessStateTest, AResetLeavesNoHookMarkOrShareOfTheRunBefore) {
  auto start_holder = [this] { return fake().start_child("plink -share -N c1", {"NUL", "NUL"}); };
  unsigned long error = 0;
  install_gate(stop_everyone);
  install_stats_command_hook(note_nothing);
  mark_main_thread();
  mark_main_child(42);
  ASSERT_TRUE(ssh_shares().hold("c1", start_holder, &error));
  ASSERT_FALSE(ssh_shares().end_all().size());

  reset_process_state();

  EXPECT_EQ(process_state().hooks.gate.load(), nullptr);
  EXPECT_EQ(process_state().hooks.stats_command.load(), nullptr);
  EXPECT_FALSE(on_main_thread());
  EXPECT_EQ(main_child(), 0u);
  // Open again, and c1 has its chance again.
  EXPECT_TRUE(ssh_shares().holder_pids().empty());
  EXPECT_TRUE(ssh_shares().hold("c1", start_holder, &error));
  EXPECT_EQ(ssh_shares().holder_pids().size(), 1u);
  ssh_shares().end_all();
}

}  // namespace
}  // namespace orvex
