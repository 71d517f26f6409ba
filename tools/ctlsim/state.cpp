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

bool remove_state_file(const Controller& controller, const std::string& name) {
  return DeleteFileA(controller.file("state\\" + name).c_str()) != 0;
}

std::string state_name(const std::string& prefix, const std::string& key) {
  std::string name = prefix;
  for (unsigned char c : key) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  return name;
}

bool read_state_record(const Controller& controller, const std::string& name, StateRecord* record) {
  std::string text;
  if (!read_state_file(controller, name, &text)) return false;
  record->clear();
  for (const std::string& line : text_lines(text)) {
    size_t blank = line.find(' ');
    if (blank == std::string::npos) (*record)[line] = "";
    else (*record)[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return true;
}

bool write_state_record(const Controller& controller, const std::string& name,
                        const StateRecord& record) {
  std::string text;
  for (const auto& entry : record) text += entry.first + " " + entry.second + "\n";
  return write_state_file(controller, name, text);
}

void record_command_line(const Controller& controller) {
  if (!is_file(controller.file("record_command_lines"))) return;
  write_state_file(controller, "cmdline-" + std::to_string(GetCurrentProcessId()),
                   std::string(GetCommandLineA()) + "\n");
}

}  // namespace ctlsim
