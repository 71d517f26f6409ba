// Runs a catalogue in pretend mode and records what it did: each command
// echoed through the interpreter with the section label it stood under, and
// the two tanvel lists it left behind.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace orvex::test {

class CatalogueRecorder : public CoreTest {
 protected:
  struct Command {
    std::string label;
    std::string text;
  };

  void SetUp() override {
    CoreTest::SetUp();
    settings_to_set().pretend = 1;
    fake().interpreter_script = [this](const std::string& line) {
      const std::string echo = "echo Filer: ";
      if (line.compare(0, echo.size(), echo) == 0) {
        commands.push_back({process_state().run_output.section_label(), line.substr(echo.size())});
      }
      return 0;
    };
  }

  // Controller c1 with the given label, every licence counted once, selective
  // stats mode with vkx_rebuild, and the safe volume vol0.
  ControllerRecord& rich_controller(const std::string& release_label) {
    ControllerRecord& record = add_controller("c1");
    record.release_label = release_label;
    record.vkx_rebuild = 1;
    record.safe_volumes = {"vol0"};
    ServiceFlags& f = process_state().service_flags;
    f.nfs = f.cifs = f.fcp = f.iscsi = f.fennmark = f.hv = f.zenthary = f.cob_brel = f.a_sis =
        f.cluster = 1;
    f.nfs_only = 0;
    f.legacy_mode = 1;
    return record;
  }

  // How often a text was run now.
  int runs(const std::string& text) const {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [&](const Command& c) { return c.text == text; }));
  }
  // Position of the first run of a text, or -1.
  int position(const std::string& text) const {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].text == text) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Command& c : commands) out.push_back(c.text);
    return out;
  }

  std::vector<Command> commands;
};

}  // namespace orvex::test
