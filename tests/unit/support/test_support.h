// Small helpers shared by the unit tests: a scratch folder, file reading and
// a run of the core under the fake platform with its streams captured.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "catalogue/catalogue_walker.h"
#include "orvex/process_state.h"
#include "support/fake_scope.h"

namespace orvex::test {

// A fresh native folder, removed at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/orvex-unit-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The main run's sink: what the product writes outside a lane, and what a
// test's own calls write to.
inline CommandSink& run_sink() { return process_state().run_output; }

// The controller a test added last with add_controller; the product's
// lower floors have no current controller, their tests hand it in.
inline ControllerRecord& current_record() { return process_state().controllers.records.back(); }

// Every thread started from now on is refused, as a system out of threads
// would.
inline void refuse_threads(FakePlatform& fake) {
  fake.thread_script = [](std::size_t) {
    ThreadScript script;
    script.start = ThreadScript::Start::refused;
    return script;
  };
}

// A catalogue walk of the current controller with the process-wide flags and lists.
inline CatalogueTarget current_target() {
  ProcessState& state = process_state();
  return {state.settings, current_record(), state.service_flags, state.tanvel_lists,
          state.run_output};
}

// Fake platform, clean state, and a real folder standing in for the temp
// directory so that the error log and captures are real files.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    process_state().temp_dir = scratch_.path() + "/";
    process_state().error_log = scratch_.file("error.log");
    process_state().host_name = "HOST1";
  }
  FakePlatform& fake() { return scope_.fake(); }
  std::string error_log() const { return read_file(process_state().error_log); }

  // Adds a controller, reached over rsh, as the last of the table.
  ControllerRecord& add_controller(const std::string& name) {
    auto& records = process_state().controllers.records;
    records.reserve(16);
    records.push_back(ControllerRecord{});
    ControllerRecord& record = records.back();
    record.name = name;
    record.remote_prefix = "rsh.exe " + name + " -l root -n ";
    return record;
  }

  ScratchFolder scratch_;
  FakePlatformScope scope_;
};

}  // namespace orvex::test
