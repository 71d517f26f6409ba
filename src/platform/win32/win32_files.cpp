#include <windows.h>
#include <share.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

// The TOKEN_USER of our own process, in a buffer it owns; empty on failure.
std::vector<unsigned char> own_user() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  ScopedHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
  return user;
}

}  // namespace

bool Win32Platform::write_private_file(const std::string& path, const std::string& content) {
  std::vector<unsigned char> user = own_user();
  if (user.empty()) return false;
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
  std::vector<unsigned char> acl_buffer(acl_size);
  PACL acl = reinterpret_cast<PACL>(acl_buffer.data());
  SECURITY_DESCRIPTOR descriptor;
  // Protected: nothing the folder grants to others is inherited.
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  // A new file, so that the descriptor applies and no planted file or link
  // of that name is written through.
  DeleteFileA(path.c_str());
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  bool whole = WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                         nullptr) &&
               written == content.size();
  file.reset();
  if (!whole) DeleteFileA(path.c_str());
  return whole;
}

bool Win32Platform::file_has_no_writer(const std::string& path) {
  errno = 0;
  std::FILE* stream = _fsopen(path.c_str(), "rb", _SH_DENYWR);
  if (stream == nullptr) return errno == ENOENT;
  std::fclose(stream);
  return true;
}

std::optional<long long> Win32Platform::free_space(const std::string& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return static_cast<long long>(available.QuadPart);
}

}  // namespace orvex
