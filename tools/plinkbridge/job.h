// One run of the real plink: a folder of files shared with the Linux
// wrapper (tests/remote/plink-wrapper.sh).
//
//   args     the arguments, each ended by a NUL byte (written here)
//   alive    held open here with delete-on-close: it goes when Wine ends
//            this process, however it ends, and the wrapper then ends plink
//   started  the wrapper's Unix process id and a line end: it runs, out
//            and err exist
//   out, err plink's standard output and standard error, as they grow
//   status   plink's exit status and a line end, written last
// The wrapper writes started and status with one write each; a file read
// before its line end is there is read again.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace plinkbridge {

struct Job {
  std::string unix_folder;     // as the wrapper sees it
  std::wstring folder;         // as this process opens it
  HANDLE alive = INVALID_HANDLE_VALUE;
  unsigned long wrapper_pid = 0;  // Unix process id
};

// Makes a job folder below <bridge folder>/jobs and writes the arguments.
bool create_job(const std::string& bridge_folder, const std::vector<std::string>& args, Job* job,
                std::string* error);

// Starts <bridge folder>/plink-wrapper.sh on the job and waits until it
// has started; fills wrapper_pid.
bool start_wrapper(const std::string& bridge_folder, Job* job, std::string* error);

// False once the wrapper's process has ended (a zombie counts as ended).
bool wrapper_running(const Job& job);

// The file holds a whole line (its line end included); its text.
bool read_line_file(const std::wstring& path, std::string* line);

// How long to pause in a poll that has seen nothing new for `idle` rounds:
// a command's end is seen within a few milliseconds, a client that stays
// (a holder) is asked every 50 ms after its first second.
DWORD poll_pause_ms(unsigned idle);

// A file of the job's folder.
std::wstring job_file(const Job& job, const wchar_t* name);

// Closes the alive file and removes the folder.
void remove_job(Job* job);

}  // namespace plinkbridge
