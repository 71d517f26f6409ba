// Whether another holder writes a file: what the error log's copy waits on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

HANDLE open_for(const std::string& path, DWORD access) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileWriterTest, AWriterIsSeenAndAReaderOrNoFileIsNot) {
  const std::string path = wintest::temp_path("orvex_writer_test.txt");
  DeleteFileA(path.c_str());
  EXPECT_TRUE(platform().file_has_no_writer(path)) << "a file that is not there";

  HANDLE writer = open_for(path, GENERIC_WRITE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform().file_has_no_writer(path)) << "held for writing";
  CloseHandle(writer);

  HANDLE reader = open_for(path, GENERIC_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform().file_has_no_writer(path)) << "held for reading only";
  CloseHandle(reader);

  EXPECT_TRUE(platform().file_has_no_writer(path)) << "closed";
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace orvex
