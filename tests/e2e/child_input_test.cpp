// Clients and interpreters start with an empty standard input: what is
// typed at our console or piped into us never reaches a remote command.
#include <gtest/gtest.h>

#include "harness.h"
#include "orvex_options.h"

namespace {

struct InputCase {
  const char* name;
  std::vector<std::string> transport;  // after "-f c1"
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class ChildInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(ChildInputTest, NoClientReadsWhatCameOnOurStandardInput) {
  const InputCase& c = GetParam();
  e2e::Workspace ws(std::string("ChildInput_") + c.name);
  ws.controller("c1").read_stdin();
  ws.write_file("typed-ahead.txt", "typed ahead\r\nrm -rf /vol/vol0\r\n");
  std::vector<std::string> args = {"-f", "c1"};
  args.insert(args.end(), c.transport.begin(), c.transport.end());
  args.insert(args.end(), {"-F", "-t", "0", "-I"});
  e2e::RunOptions o = e2e::orvex_options(args);
  o.stdin_file = ws.path() + "/typed-ahead.txt";
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::map<int, std::string> received = ws.controller("c1").stdin_received();
  // Every client of the run read its input: probe, snapshots, samplers.
  EXPECT_GT(received.size(), 10u);
  for (const auto& [pid, text] : received) EXPECT_EQ(text, "") << "client " << pid;
  std::vector<std::string> left = e2e::processes_left(ws);
  EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    Transports, ChildInputTest,
    ::testing::Values(InputCase{"Rsh", {}}, InputCase{"Plink", {"-S", "pw:"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
