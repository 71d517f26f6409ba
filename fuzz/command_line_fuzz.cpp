// The command line: any argument list ends in status 0 or 1 or is accepted;
// an accepted one respects every table limit, names no controller twice,
// remembers each password it was given, and its settings summary shows
// none of them. Every controller name taken is a host name or an IP address
// with a folder of its own, case ignored. Input: the arguments after the program's name,
// NUL-separated.
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "app/settings_summary.h"
#include "exec/controller_names.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "support/fuzz_support.h"

using namespace orvex;

namespace {

// A password that only a value given on the command line can spell: the
// summary's own text is plain ASCII.
bool stands_out(const std::string& password) {
  return !password.empty() && std::all_of(password.begin(), password.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

bool remembered(const std::string& password) {
  const std::vector<std::string>& secrets = settings().secrets;
  return std::find(secrets.begin(), secrets.end(), password) != secrets.end();
}

// The passwords the arguments give: behind the colon of a -l value, behind
// "pw:" of a -S value.
std::vector<std::string> passwords_given(const std::vector<std::string>& args) {
  std::vector<std::string> passwords;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& value = args[i + 1];
    if (args[i] == "-l" && value.find(':') != std::string::npos)
      passwords.push_back(value.substr(value.find(':') + 1));
    if (args[i] == "-S" && value.compare(0, 3, "pw:") == 0) passwords.push_back(value.substr(3));
  }
  return passwords;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = fuzz::nul_separated(fuzz::text_of(data, size));
  if (args.size() > 64) return 0;
  args.insert(args.begin(), "orvex.exe");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  fuzz::CleanState state;
  fuzz::CaughtOutput output;
  MaybeEnd end = parse_command_line(process_state().run_output, argc, argv.data());
  if (!end) end = check_option_conflicts(process_state().run_output);
  if (end) {
    FUZZ_REQUIRE(end->status == 0 || end->status == 1, std::to_string(end->status));
    return 0;
  }
  const std::vector<ControllerRecord>& records = process_state().controllers.records;
  FUZZ_REQUIRE(records.size() <= limits::kControllers, std::to_string(records.size()));
  std::set<std::string> names;
  std::set<std::string> folders;
  for (const ControllerRecord& record : records) {
    FUZZ_REQUIRE(record.name.size() <= limits::kControllerName, record.name);
    FUZZ_REQUIRE(names.insert(record.name).second, record.name + " twice");
    FUZZ_REQUIRE(is_controller_name(record.name), record.name + " is no host name");
    std::string folder = controller_folder_name(record.name);
    for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_REQUIRE(!folder.empty() && folder.find_first_of(":\\/ ") == std::string::npos,
                 record.name + " gives folder " + folder);
    FUZZ_REQUIRE(folders.insert(folder).second, record.name + " shares a folder");
  }
  const RunSettings& s = settings();
  FUZZ_REQUIRE(s.exclusions.size() <= limits::kExclusions, std::to_string(s.exclusions.size()));
  FUZZ_REQUIRE(s.profile_domains.size() <= limits::kProfileDomains,
               std::to_string(s.profile_domains.size()));
  const std::vector<std::string> passwords = passwords_given(args);
  for (const std::string& password : passwords)
    FUZZ_REQUIRE(password.empty() || remembered(password), "password not remembered: " + password);

  const std::size_t before = output.text().size();
  print_settings_summary(process_state().run_output, argc, argv.data());
  const std::string summary = output.text().substr(before);
  for (const std::string& password : passwords)
    FUZZ_REQUIRE(!stands_out(password) || summary.find(password) == std::string::npos,
                 "the summary shows a password");
  return 0;
}
