// The private file, the temp folder, writers of a file and refused writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "platform/posix/posix_platform.h"
#include "test_children.h"

namespace orvex::posixtest {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat seen {};
  return lstat(path.c_str(), &seen) == 0 ? seen.st_mode : 0;
}

TEST(PosixFiles, APrivateFileIsNewAndOnlyOursAndNeverWrittenThroughALink) {
  PosixPlatform platform;
  TempFolder folder;
  const std::string path = folder.file("pw");
  const std::string elsewhere = folder.file("elsewhere");
  write_file(elsewhere, "original");
  // An old file open to all, then a link planted where the file goes.
  write_file(path, "old");
  chmod(path.c_str(), 0666);
  ASSERT_TRUE(platform.write_private_file(path, "secret"));
  EXPECT_EQ(read_file(path), "secret");
  EXPECT_EQ(mode_of(path) & 07777, 0600u);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
  ASSERT_TRUE(platform.write_private_file(path, "secret"));
  EXPECT_EQ(read_file(elsewhere), "original");
  EXPECT_TRUE(S_ISREG(mode_of(path)));
  EXPECT_EQ(mode_of(path) & 07777, 0600u);
  EXPECT_FALSE(platform.write_private_file(folder.file("missing/pw"), "secret"));
}

// TMPDIR for the scope, restored after.
class TmpdirAs {
 public:
  explicit TmpdirAs(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirAs() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

struct TempCase {
  const char* name;
  std::function<void(const std::string& folder)> plant;  // what is there first
  bool accepted;
};

TEST(PosixFiles, TheTempFolderIsOursAloneOrNone) {
  PosixPlatform platform;
  const std::string own = "orvex-" + std::to_string(geteuid());
  const TempCase cases[] = {
      {"made when missing", [](const std::string&) {}, true},
      {"ours already", [](const std::string& f) { mkdir(f.c_str(), 0700); }, true},
      {"others may write",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0777);
       },
       false},
      {"group may write",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0770);
       },
       false},
      {"another user's",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         if (chown(f.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0) rmdir(f.c_str());
       },
       false},
      {"a link to our folder",
       [](const std::string& f) {
         const std::string real = f + "-real";
         mkdir(real.c_str(), 0700);
         symlink(real.c_str(), f.c_str());
       },
       false},
      {"a file", [](const std::string& f) { write_file(f, ""); }, false},
  };
  for (const TempCase& c : cases) {
    TempFolder base;
    TmpdirAs tmpdir(base.path() + "/");
    const std::string folder = base.file(own);
    c.plant(folder);
    if (std::string(c.name) == "another user's" && access(folder.c_str(), F_OK) != 0) {
      continue;  // not root: we cannot give a folder away
    }
    EXPECT_EQ(platform.system_temp_path(), c.accepted ? folder : "") << c.name;
    if (c.accepted) {
      EXPECT_EQ(mode_of(folder) & 07777, 0700u) << c.name;
    }
  }
  {
    // A relative TMPDIR is no temp folder: the system's is taken instead.
    const std::string system_folder = "/tmp/" + own;
    const bool there_before = access(system_folder.c_str(), F_OK) == 0;
    TmpdirAs relative("not/absolute");
    EXPECT_EQ(platform.system_temp_path(), system_folder);
    if (!there_before) rmdir(system_folder.c_str());
  }
}

TEST(PosixFiles, AFileHasAWriterWhileAChildOrWeHoldItOpenForWriting) {
  PosixPlatform platform;
  TempFolder folder;
  const std::string path = folder.file("log");
  EXPECT_TRUE(platform.file_has_no_writer(path)) << "a missing file has none";
  write_file(path, "");
  EXPECT_TRUE(platform.file_has_no_writer(path));
  const int reading = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(platform.file_has_no_writer(path)) << "a reader is no writer";
  const int writing = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  EXPECT_FALSE(platform.file_has_no_writer(path));
  close(writing);
  close(reading);
  ChildStart holder = platform.start_interpreter(child_command("hold '" + path + "'"));
  ASSERT_TRUE(holder.child);
  ASSERT_TRUE(wait_for_pid_file(path + ".pid"));
  // The holder is a grandchild: the interpreter is still its parent.
  EXPECT_FALSE(platform.file_has_no_writer(path));
  EXPECT_TRUE(platform.end_process_tree(holder.child->pid()));
  EXPECT_TRUE(platform.file_has_no_writer(path));
}

TEST(PosixFiles, ARefusedWriteGivesTheSystemsCode) {
  PosixPlatform platform;
  for (const char* where : {"full", "closed-pipe"}) {
    TempFolder folder;
    ChildStart started = platform.start_child(child_command(std::string("write-refused ") + where),
                                              ChildStreams{"", folder.file("err")});
    ASSERT_TRUE(started.child);
    ASSERT_EQ(started.child->wait(10000), ChildProcess::Wait::ended);
    EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(0))
        << where << ": " << read_file(folder.file("err"));
  }
  EXPECT_EQ(platform.write_refusal_code(ENOSPC), static_cast<unsigned long>(ENOSPC));
  EXPECT_EQ(platform.write_refusal_code(EDQUOT), static_cast<unsigned long>(EDQUOT));
  EXPECT_EQ(platform.write_refusal_code(0), static_cast<unsigned long>(EIO));
  EXPECT_EQ(platform.error_message(ENOSPC), "No space left on device");
}

TEST(PosixFiles, FolderNamesAreFoldersAloneNotLinks) {
  PosixPlatform platform;
  TempFolder folder;
  mkdir(folder.file("a").c_str(), 0700);
  mkdir(folder.file("b").c_str(), 0700);
  write_file(folder.file("file"), "");
  symlink(folder.file("a").c_str(), folder.file("link").c_str());
  std::vector<std::string> names = platform.folder_names(folder.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(platform.folder_names(folder.file("missing")).empty());
}

}  // namespace
}  // namespace orvex::posixtest
