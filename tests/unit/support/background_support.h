// Shared by the background tests: run settings as a command line leaves
// them, and a worker record for a body run on the test's own thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "background/worker.h"
#include "support/test_support.h"

namespace orvex::test {

// Parses the options (after the program name) into settings() and returns
// them; a command line the parser refuses fails the test.
inline RunSettings& settings_after(const std::vector<std::string>& args) {
  std::vector<std::string> storage{"orvex.exe"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  MaybeEnd end = parse_command_line(run_sink(), static_cast<int>(storage.size()), argv.data());
  if (!end) end = check_option_conflicts(run_sink());
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(end.has_value()) << err;
  return settings_to_set();
}

// Answers every "ls DIR" capture line with listing_of(DIR), written into the
// file its "2> "..."" names, as a controller's ls writes to standard error.
// Every other interpreter line answers nothing.
inline void answer_listings(FakePlatform& fake,
                            std::function<std::string(const std::string& dir)> listing_of) {
  fake.interpreter_script = [listing_of](const std::string& line) {
    const std::string redirect = " 2> \"";
    std::size_t at = line.find(redirect);
    std::size_t ls = line.find(" ls ");
    if (at == std::string::npos || ls == std::string::npos) return 0;
    std::string dir = line.substr(ls + 4, line.find(' ', ls + 4) - ls - 4);
    std::size_t start = at + redirect.size();
    write_file(line.substr(start, line.find('"', start) - start), listing_of(dir));
    return 0;
  };
}

// A worker of the controller on a file of its folder, with the process's settings.
inline std::shared_ptr<BackgroundWorker> worker_for(const ControllerRecord* controller,
                                                    const std::string& path,
                                                    const std::string& command = "") {
  auto worker = std::make_shared<BackgroundWorker>();
  worker->controller = controller;
  worker->output_path = path;
  worker->command = command;
  worker->run = &settings();
  return worker;
}

}  // namespace orvex::test
