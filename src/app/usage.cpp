/*
 * Builds the long help text and the one-line version banner. Both take the version and its date
 * from settings() at the moment of the call, so the settings must already hold them. The help is
 * joined in memory from a formatted first line and the fixed table, then handed to the sink in a
 * single report call. The banner goes through progress instead, which keeps it out of a report
 * that the user redirects to a file.
 */
#include "app/usage.h"

#include "core/output.h"
#include "core/shell_dialect.h"
#include "orvex/process_state.h"

namespace orvex {
namespace {

// The usage text after its first line (which carries the version), one
// entry per printed line; a few lines end in a blank line of their own.
const char* const kUsageLines[] = {
    "   - orvex.exe is a tool for capturing performance\n",
    "     and configuration statistics.\n",
    "   - Output from orvex is sent to standard out and\n",
    "     is typically captured in an output file for\n",
    "     later analysis.\n",
    "   - orvex.exe is capable of capturing info from one Windows host and\n",
    "     multiple Quendal storage controllers simultaneously.\n",
    "   - For controller data capture, the user must have RSH or\n",
    "     SSH privileges to the controller. Unless instructed otherwise,\n",
    "     orvex will use 'root' as the default username to communicate\n",
    "     remotely with storage controllers.\n",
    "\n",
    "Usage: (basic options list)\n",
    " orvex [-f controllername] [-t time] > orvex.out\n",
    "   where:\n",
    "   -f controllername - host name or IP address of target controller\n",
    "   -t time - collect performance data for 'time' minutes\n",
    "\n",
    " Simple Example:\n",
    "   Capture data on local host and one controller for 5 minutes:\n",
    "     orvex -f controller1 -t 5 > orvex.out\n",
    "   Capture data on multiple hosts and controllers for 10 minutes:\n",
    "     orvex -f controller1,controller2 -t 10 > orvex.out\n",
    "   Capture data for five 1 minute iterations, with 10 minutes between\n",
    "   successive iterations:\n",
    "     orvex -f controller1 -t 1 -i 5,10 > orvex.out\n",
    "\n",
    "Usage: (more complete options list)\n",
    " orvex\n",
    "         [-f controllername[,controllername1,controllername2,...]]\n",
    "         [-t time] (sample time per iteration, default 2)\n",
    "         [-i n[,m]] (repeat n times with m minutes between samples, \n",
    "                     defaults: n=1,m=0)\n",
    "         [-I] (force orvex to execute all iterations)\n",
    "\n",
    "         [-l login[:password]] (rsh/ssh login and password for rsh only)\n",
    "\n",
    "         [-F] (do not capture information from local host)\n",
    "         [-V] (do not capture tanvel data)\n",
    "         [-p] (capture performance data only, no config info\n",
    "         [-c] (capture config info only, no performance data\n",
    "         [-L] (capture logs - beware verbose output\n",
    "         [-E cmd[,cmd2,cmd3]... (exclude commands)\n",
    "         [-P domain1[,domain2,domain3...] (capture profiles,\n",
    "             use \"-P flat\" to capture complete profile)\n\n",
    "         [-v] (print version info only)\n",
    "         [-q] (quiet mode - suppress all console input)\n",
    "         [-x] (print what commands will be issued without actually\n",
    "               issuing them\n",
    "         [-d] (debug mode - beware verbose output)\n\n",
    "         [-m msinfo_path] (path to msinfo32.exe)\n\n",
    "         [-S pw:<pw>|kf:<kf>] (use ssh instead of rsh)\n\n",
    "         [-k] (disable collection of \"stutter\" statit; i.e.,\n",
    "               collect 1 statit report that covers the entire\n",
    "               iteration)\n",
    "         [-K] (collect only \"stutter\" statit reports over\n",
    "               the entire iteration)\n\n",
    "         [-T default | sk_mod,level[,sk_mod2,level,...]] (collect sktrace)\n",
    "         [-B sk_buffer_size] (specify sktrace buffer size)\n",
    "         [-C seconds] (the number of seconds to wait on command processes-\n",
    "                       default is 70 seconds)\n\n",
    "Notes:\n",
    " -P saves profiling data in a subdirectory 'gmon' of the current working\n",
    "    directory and deletes any existing gmon files on the controller\n",
    " -E exludes all foreground commands that have at least the cmd as a\n",
    "    substring; E.g.\n",
    "      -E snap,vol       - excludes all 'snap*' and 'vol*' commands\n",
    "      -E \"snap list -v\" - excludes only the command 'snap list -v'\n",
    " -S requires the plink ssh client to be available in the working path\n",
    "    To authenticate with a password, use the syntax -S pw:<password>\n",
    "    For public key authentication, use the syntax -S kf:<keyfile>,\n",
    "    where keyfile is a Putty private keyfile created with puttygen.\n",
    "    plink and puttygen are available for free download at\n",
    "    https://www.chiark.greenend.org.uk/~sgtatham/putty/\n",
    "    Additionally, the -l option can be used to specify usernames for\n",
    "    controller login. E.g.,\n",
    "      orvex.exe -S -l user\n",
    " -T used to toggle sktrace collection and specify sk modules and the\n",
    "    levels at which trace data should be collected for those modules.\n",
    "    Some valid sk modules include SK, ZARN, DISK, and SCSITARGET. For\n",
    "    default values of 'SK 7 ZARN 4', specify '-T default'. sktrace data\n",
    "    will be copied off of the controller(s) and into the current working\n",
    "    directory from where orvex was invoked.\n",
    " -B used to manually set the sktrace buffer size. By default, orvex\n",
    "    will use a default value of '40m' (40MB). Please note that it is\n",
    "    required that the units be specified with the size in the format:\n",
    "    k (KB), m (MB), or g (GB). This value should only be changed if\n",
    "    specifically advised by global support.\n",
    " Early termination of execution: as of v7.00 orvex will terminate\n",
    "   iterations early if a calculated max runtime is met or exceeded.\n",
    "   If it is required that orvex must execute all iterations regardless\n",
    "   of the total runtime, please use the '-I' option.\n",
};

}  // namespace

// Assembles the help in three steps: the version line, the table's entries in their order, and one
// pass of with_dialect_names over the joined text. Nothing is written until the text is complete,
// so the sink gets it as one piece. The order of the entries in kUsageLines is the order on the
// screen; moving an entry there is enough to move it in the help.
void print_usage(const CommandSink& sink) {
  const RunSettings& s = settings();
  // Only this first line is a format string. With version "7.00" and a date D it reads "Orvex:
  // Version 7.00 D" and a line end. The table's lines are appended as they stand, so a percent
  // sign in one of them is not taken for a conversion here. The %s conversions need C strings,
  // hence c_str() on both fields.
  std::string text = format("Orvex: Version %s %s\n", s.version.c_str(), s.version_date.c_str());
  // No separator is added, so each entry must bring its own line end; an entry without one would
  // run into the next. Entries that end in two line ends make the blank lines between option
  // groups. The loop takes its length from the array, so a new entry needs no count changed.
  for (const char* line : kUsageLines) text += line;
  // The names are replaced after joining, so the version line passes through with_dialect_names as
  // well as the table.
  report(sink, with_dialect_names(text));
}

// Reads the same two settings as the help but words them differently: version "7.00" and a date D
// give "Orvex v7.00 (D)". A change to one wording does not carry over to the other.
void print_version_line(const CommandSink& sink) {
  const RunSettings& s = settings();
  // The text goes straight to progress without with_dialect_names, so the program's name prints
  // here exactly as written in the format string.
  progress(sink, format("Orvex v%s (%s)\n", s.version.c_str(), s.version_date.c_str()));
}

}  // namespace orvex
