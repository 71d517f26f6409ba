#include "state.h"

#include <windows.h>

#include <cstdio>

namespace ctlsim {

bool write_state_file(const Controller& controller, const std::string& name,
                      const std::string& content) {
  std::string folder = controller.file("state");
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string target = folder + "\\" + name;
  std::string temporary = target + ".tmp" + std::to_string(GetCurrentProcessId());
  FILE* file = fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
  written = fclose(file) == 0 && written;
  if (!written || !MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool read_state_file(const Controller& controller, const std::string& name, std::string* content) {
  return read_file(controller.file("state\\" + name), content);
}

}  // namespace ctlsim
