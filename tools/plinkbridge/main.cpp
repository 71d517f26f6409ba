// plink.exe for tests under Wine: hands its arguments, as parsed, to the
// real plink of the Linux host (tests/remote/plink-wrapper.sh) and gives
// back its streams and exit status. On Windows the real plink.exe is used.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "job.h"
#include "relay.h"
#include "wine_paths.h"

// Plink's arguments reach it as they are; no wildcard expansion.
extern "C" {
int _dowildcard = 0;
}

namespace {

int fail(const std::string& message) {
  fprintf(stderr, "plink bridge: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  char folder_value[4096];
  DWORD length = GetEnvironmentVariableA("ORVEX_PLINK_BRIDGE", folder_value, sizeof folder_value);
  if (length == 0 || length >= sizeof folder_value)
    return fail("ORVEX_PLINK_BRIDGE (the Unix folder of plink-wrapper.sh) is not set");
  const std::string folder = folder_value;
  if (folder[0] != '/' || folder.find_first_of(" \t\"'") != std::string::npos)
    return fail("ORVEX_PLINK_BRIDGE must be an absolute Unix path without blanks or quotes: " + folder);

  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t position : plinkbridge::host_file_positions(args)) {
    std::string unix_path;
    if (!plinkbridge::unix_path_of(args[position], &unix_path))
      return fail("cannot map the file " + args[position]);
    args[position] = unix_path;
  }

  plinkbridge::Job job;
  std::string error;
  if (!plinkbridge::create_job(folder, args, &job, &error) ||
      !plinkbridge::start_wrapper(folder, &job, &error)) {
    plinkbridge::remove_job(&job);
    return fail(error);
  }
  int status = plinkbridge::relay_until_done(job);
  plinkbridge::remove_job(&job);
  return status;
}
