// A controller that answers captures from a table: the command inside the
// quotes of a capture line picks the text written into its capture file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "support/test_support.h"

namespace orvex::test {

class ScriptedController {
 public:
  explicit ScriptedController(FakePlatform& fake) {
    fake.interpreter_script = [this](const std::string& line) { return answer(line); };
  }
  // The output of a command; commands without one answer nothing.
  void set(const std::string& command, const std::string& output) { answers_[command] = output; }

  std::vector<std::string> asked;  // captured commands, in order

 private:
  int answer(const std::string& line) {
    const std::string redirect = " > \"";
    std::size_t at = line.find(redirect);
    if (at == std::string::npos) return 0;
    std::size_t open = line.find('"');
    std::size_t close = line.rfind('"', at - 1);
    std::string command = line.substr(open + 1, close - open - 1);
    command = command.substr(command.find_first_not_of(' '));
    command = command.substr(0, command.find_last_not_of(' ') + 1);
    asked.push_back(command);
    std::size_t path_start = at + redirect.size();
    std::string path = line.substr(path_start, line.find('"', path_start) - path_start);
    write_file(path, answers_[command]);
    return 0;
  }

  std::map<std::string, std::string> answers_;
};

}  // namespace orvex::test
