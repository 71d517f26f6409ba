// The error log's lines, one kind at a time: which problem list each lands
// in, what it says there, and the lines that only end or start a command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_log.h"

namespace orvex_view {
namespace {

// The message is followed by a space, as well as preceded by the stamp and a colon, so the reader
// has to drop that space to give the details expected below.
std::string stamped(const std::string& message) { return "Tue Dec 22 11:00:01 GMT 2026 : " + message + " "; }

// The controller is c1 and the command is what stands between the inner quotes, hangs without its
// spaces. The redirection after it belongs to neither.
const std::string kStarted = stamped("cmd /C \"rsh.exe c1 -l root -n \" hangs \" 2>>C:\\t\\error.log\"");

struct Landing {
  const char* name;
  std::vector<std::string> lines;
  // A pointer to member lets a case name its list before there is a Problems object; the loop
  // applies it to the fresh one of each case.
  NoteList Problems::*list;  // where the one note lands
  CommandNote note;
};

TEST(ErrorLogReader, EachKindOfLineLandsInItsListWithItsCommandAndDetail) {
  // The expected target is the client's host, or the reader's own host name when the line names no
  // client, as with perfmon.bat. Where a command writes two lines of errors the first one is the
  // detail. In the plink case the note is for c2 and df from the ERROR line, and the c1 command
  // started before it, which wrote nothing, leaves no note.
  const Landing cases[] = {
      {"standard error after a command", {kStarted, "hangs: not found", "second line"}, &Problems::failed,
       {"c1", "hangs", "hangs: not found"}},
      {"a host command", {stamped("cmd /C \"perfmon.bat 2>>C:\\t\\e\""), "no such file"}, &Problems::failed,
       {"WINHOST", "perfmon.bat", "no such file"}},
      {"a client started without cmd", {stamped("plink.exe -batch -l root c2 \" df \""), "df: denied"},
       &Problems::failed, {"c2", "df", "df: denied"}},
      {"excluded", {stamped("Command excluded: cmd /C \"rsh.exe c1 -l root -n \" wafl_susp \" 2>>C:\\t\\e\"")},
       &Problems::excluded, {"c1", "wafl_susp", "excluded by -E"}},
      {"not started, plink's host last",
       {kStarted,
        stamped("ERROR (2): Failed to create process to execute command cmd /C \"plink.exe -S -l root c2 \" df \"\"")},
       &Problems::failed, {"c2", "df", "could not be started: ERROR (2)"}},
      // The warning leaves the command open for the kill line after it.
      {"timed out and killed",
       {kStarted, stamped("WARNING: Timed out on command: hangs"),
        stamped("Successfully killed process tree at root PID: 321")},
       &Problems::timed_out, {"c1", "hangs", "timed out; process tree 321 killed"}},
      {"a tree that could not be killed", {kStarted, stamped("FATAL (errno 5): cannot end the tree at 321")},
       &Problems::timed_out, {"c1", "hangs", "FATAL (errno 5): cannot end the tree at 321"}},
      {"a hung worker ended",
       {stamped("Ended the process tree of a hung background command at PID 77 ('sysstat -c 5 1' on c1)")},
       &Problems::workers_ended,
       {"c1", "sysstat -c 5 1", "Ended the process tree of a hung background command at PID 77 ('sysstat -c 5 1' on c1)"}},
      {"a hung thread",
       {stamped("WARNING: A hung background thread was left ('vmstat 1' on WINHOST)")}, &Problems::workers_ended,
       {"WINHOST", "vmstat 1", "WARNING: A hung background thread was left ('vmstat 1' on WINHOST)"}},
      {"the long-command report",
       {stamped("=== Report of Commands that took longer than 60 seconds to execute ==="),
        stamped("Host\t\tIteration\t\tTotal_Time\t\tCommand"), stamped("c1\t\t2\t\t70s\t\thangs -x"),
        stamped("=== End Command Report ===")},
       &Problems::long_running, {"c1", "hangs -x", "70s in iteration 2"}},
  };
  // A new list in Problems has to be added here as well, or a note that lands in it by mistake
  // goes unnoticed.
  const std::vector<NoteList Problems::*> lists = {&Problems::failed, &Problems::excluded, &Problems::timed_out,
                                                   &Problems::long_running, &Problems::workers_ended};
  for (const Landing& c : cases) {
    SCOPED_TRACE(c.name);
    // Problems and the reader are made anew for each case, since an open command or a note carried
    // over would change the next case's counts.
    Problems p;
    ErrorLogReader reader(&p, "WINHOST");
    // The order of the lines matters: a line without a stamp is put down to the command started
    // before it.
    for (const std::string& l : c.lines) reader.line(l);
    // The lists are read after finish() because several cases end while a command is still open,
    // with no later line to close it.
    reader.finish();
    // The named list must count one note and the others none, so a line noted twice fails as well.
    for (NoteList Problems::*list : lists) EXPECT_EQ((p.*list).count, list == c.list ? 1 : 0);
    const NoteList& landed = p.*c.list;
    ASSERT_EQ(landed.items.size(), 1u);
    EXPECT_EQ(landed.items[0].target, c.note.target);
    EXPECT_EQ(landed.items[0].command, c.note.command);
    EXPECT_EQ(landed.items[0].detail, c.note.detail);
  }
}

TEST(ErrorLogReader, NotesOfTheRunItselfAndLinesThatEndACommand) {
  Problems p;
  ErrorLogReader reader(&p, "WINHOST");
  // The failed list should end up with c3 alone. The iteration note closes c1's command before the
  // stray output, while the ERROR (5) line opens one for c3 that takes the line after it.
  const std::vector<std::string> lines = {
      stamped("Enable collection of all stats data on: c1"),
      stamped("Enable selective stats objects (legacy_mode) on: c2"),
      // A program note ends the command: the line after it is nobody's.
      kStarted, stamped("Iteration 1 of 2"), "stray output",
      // An error that is not a start failure but names a client is a command line.
      stamped("ERROR (5): rsh.exe c3 -l root -n \" df \" stopped"), "df: gone",
      stamped("c1: the client said: Access denied"), stamped("FATAL: SSH to filer c1 fails! Quitting."),
      stamped("FATAL: a second fatal line"),
      stamped("c1: the first line of its answer to version: Password:"),
      stamped("Orvex caught signal; quitting..."),
  };
  for (const std::string& l : lines) reader.line(l);
  reader.finish();
  // at() throws when the controller is missing, which fails the test, where operator[] would not
  // do on a map that cannot be changed.
  EXPECT_EQ(reader.stats_modes().at("c1"), "all objects");
  EXPECT_EQ(reader.stats_modes().at("c2"), "selective");
  ASSERT_EQ(p.failed.count, 1);
  EXPECT_EQ(p.failed.items[0].target, "c3");
  EXPECT_EQ(p.failed.items[0].detail, "df: gone");
  // The first fatal line gives the text, without its FATAL prefix, and the second is passed over.
  // What c1 answered is added in brackets in the order read, whether it came before or after the
  // fatal line.
  EXPECT_EQ(reader.fatal_end(),
            "SSH to filer c1 fails! Quitting. (c1: the client said: Access denied; c1: the first line of its answer "
            "to version: Password:)");
  EXPECT_TRUE(reader.interrupted());
  ASSERT_TRUE(reader.last_stamp().has_value());
}

}  // namespace
}  // namespace orvex_view
