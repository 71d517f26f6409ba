/*
 * Keeps a controller's state in small files and builds records on top of them: a record becomes
 * text, goes out through write_state_file and comes back through read_state_file. Each write swaps
 * in a whole file, so of two clients writing the same name the later one wins.
 */
#include "state.h"

#include <cstdio>

#include "sim_os.h"

namespace ctlsim {

bool write_state_file(const Controller& controller, const std::string& name,
                      const std::string& content) {
  // The result is not looked at: without the folder, fopen below fails and the write returns
  // false.
  os::make_folder(controller.file("state"));
  std::string target = controller.file("state/" + name);
  // The process id keeps concurrent writers' private files apart.
  std::string temporary = target + ".tmp" + std::to_string(os::process_id());
  FILE* file = fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes, so a
  // full disk may show only here.
  written = fclose(file) == 0 && written;
  if (!written || !os::replace_file(temporary, target)) {
    os::remove_file(temporary);
    return false;
  }
  return true;
}

bool read_state_file(const Controller& controller, const std::string& name, std::string* content) {
  return read_file(controller.file("state/" + name), content);
}

bool remove_state_file(const Controller& controller, const std::string& name) {
  return os::remove_file(controller.file("state/" + name));
}

std::string state_name(const std::string& prefix, const std::string& key) {
  std::string name = prefix;
  for (unsigned char c : key) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      // Room for "%", two digits and the NUL; c is unsigned, so a byte above 7F still gives two
      // digits. "%" is itself escaped, which keeps keys apart: "Vol 1" becomes "%56ol%201".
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
    // Only the first blank splits: "objects a b" gives the key "objects" and the value "a b". For
    // a repeated key the last line wins.
    size_t blank = line.find(' ');
    if (blank == std::string::npos) (*record)[line] = "";
    else (*record)[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return true;
}

bool write_state_record(const Controller& controller, const std::string& name,
                        const StateRecord& record) {
  std::string text;
  // A key must hold no blank, and neither part a line end, or the record reads back differently.
  for (const auto& entry : record) text += entry.first + " " + entry.second + "\n";
  return write_state_file(controller, name, text);
}

void record_command_line(const Controller& controller, const std::string& command_line) {
  if (!is_file(controller.file("record_command_lines"))) return;
  write_state_file(controller, "cmdline-" + std::to_string(os::process_id()), command_line + "\n");
}

}  // namespace ctlsim
