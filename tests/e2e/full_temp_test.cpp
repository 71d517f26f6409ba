// A temp folder on a file system of 256 KB, far less than a -t 1 run of a
// controller with two interfaces needs: the run says so before it starts,
// every file it types into the report cut short is named, the error log's
// refusal is said, the report keeps every line whole, and the run fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A small file system mounted for the test, gone with it.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const char* size) : path_(path) {
    std::filesystem::create_directories(path);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (mounted_ && umount2(path_.c_str(), 0) != 0) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

TEST(FullTemp, TempFolderTooSmallIsWarnedAboutAndItsLossesNamed) {
  e2e::Workspace ws("FullTemp_small_temp_folder");
  ws.controller("c1").set_vifs({"vif1", "vif2"});
  SmallFileSystem temp(ws.path() + "/tmp", "256k");
  if (!temp.mounted()) {
    GTEST_SKIP() << "cannot mount a 256 KB file system for the temp folder here (" << temp.why()
                 << "); run as root where mounting is allowed";
  }
  e2e::RunOptions options =
      e2e::orvex_options({"-f", "c1", "-t", "1"}, ws.host_path("tmp"));
  options.timeout_seconds = 300;
  e2e::RunResult r = e2e::run(ws, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr(" KB free, and this run needs about "));
  EXPECT_THAT(r.err, HasSubstr(" KB there (1 controller(s), -t 1, -i 1)"));
  EXPECT_THAT(r.err,
              HasSubstr(std::string("ERROR: The error log could not be written: ") +
                        e2e::tier().disk_full + "\r\n"));
  // Each loss named once in the summary: the files cut short by the full
  // folder, and the error log.
  const std::string lost = r.err.substr(std::min(r.err.find("  Data lost: "), r.err.size()));
  EXPECT_THAT(lost, HasSubstr("    c1 vifstat_vif"));
  EXPECT_THAT(lost, HasSubstr("    c1 statit.out "));
  EXPECT_THAT(lost, HasSubstr("    error.log: the temp folder refused its lines"));
  // The error-log section ends in a whole line: the statistics follow on
  // a line of their own.
  const std::size_t statistics = r.out.find("=-=-= Orvex Execution Statistics -=-=-=-=");
  ASSERT_NE(statistics, std::string::npos);
  EXPECT_EQ(r.out.substr(statistics - 2, 2), "\r\n");
  EXPECT_THAT(r.out, HasSubstr("ERROR: Data lost: c1 statit.out "));
  EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
  EXPECT_THAT(e2e::entries_of(e2e::temp_root_under(ws.path() + "/tmp")), IsEmpty());
}

}  // namespace
