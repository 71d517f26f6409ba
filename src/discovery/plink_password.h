// How the -S pw: password reaches plink: from a file of its own (-pwfile,
// plink 0.77 and later), or, for an older plink, on its command line.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/run_settings.h"

namespace orvex {

// What plink's -V answer says of it. Older than 0.77 ("Release 0.76"), or
// answering with its usage: it cannot read -pwfile. Development and
// unidentified builds, and no answer at all, count as new.
struct PlinkRelease {
  bool reads_password_file = true;
  std::string described;  // "release 0.76", for the warning
};
PlinkRelease plink_release_from(const std::string& version_answer);

// Once per run, after the temp directory is made and before any plink runs:
// asks plink its release, then writes the password file and sets
// run.ssh_password_file, or warns that the password will stand on plink's
// command line. The end of the run (message reported) when the file cannot
// be written, or when an old plink would get a password that cmd changes or
// splits (" or %). Nothing without -S pw: and a password.
MaybeEnd prepare_plink_password(const CommandSink& sink, RunSettings& run);

}  // namespace orvex
