// A file only the user running us may open: its access list grants our own
// user, and nothing inherited from the folder.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

std::string read_all(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

std::vector<unsigned char> own_user_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

TEST(PrivateFileTest, HoldsTheTextAndGrantsOnlyOurUser) {
  const std::string path = wintest::temp_path("orvex-private-file-test.pw");
  // A file of that name already there is replaced, not written through.
  std::FILE* old = std::fopen(path.c_str(), "wb");
  ASSERT_NE(old, nullptr);
  std::fputs("old and longer text", old);
  std::fclose(old);
  for (const std::string text : {"ab\"&echo X>f&\"cd", "p w\\", ""}) {
    ASSERT_TRUE(platform().write_private_file(path, text));
    EXPECT_EQ(read_all(path), text);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  // Our user, and the system itself (which Wine adds as it reads the file's
  // owner bits back); no group, no one else.
  std::vector<unsigned char> ours = own_user_sid();
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
  bool granted_to_us = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &allowed->SidStart;
    const bool us = EqualSid(sid, ours.data());
    granted_to_us = granted_to_us || us;
    EXPECT_TRUE(us || EqualSid(sid, system)) << "entry " << i << " grants another account";
  }
  EXPECT_TRUE(granted_to_us);
  FreeSid(system);
  LocalFree(descriptor);
  DeleteFileA(path.c_str());
}

TEST(PrivateFileTest, AFolderThatIsNotThereFails) {
  EXPECT_FALSE(platform().write_private_file(wintest::temp_path("no-such-folder\\x.pw"), "pw"));
}

}  // namespace
}  // namespace orvex
