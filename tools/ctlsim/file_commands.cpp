/*
 * Answers ls, rdfile and rm by having tree_path map a controller path to a local one, then
 * checking what kind of thing the local path is before using it. A path that fails the mapping or
 * the check is reported as missing, so the caller sees one message for both.
 */
#include "file_commands.h"

#include <cstdio>

#include "output.h"
#include "sim_os.h"

namespace ctlsim {
namespace {

std::string listing_line(const std::string& name, bool is_directory, unsigned long long size) {
  char details[64];
  if (is_directory)
    snprintf(details, sizeof details, "  directory");
  else
    snprintf(details, sizeof details, "  file %llu", size);
  return name + details + "\n";
}

}  // namespace

void answer_ls(const CommandContext& context, const Words& args) {
  std::string path = args.empty() ? std::string("/") : args[0];
  std::string local;
  bool mapped = context.controller.tree_path(path, &local);
  if (mapped && is_file(local)) {
    std::string content;
    read_file(local, &content);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name; "/etc/rc" gives "rc".
    size_t slash = path.find_last_of('/');
    write_err(listing_line(path.substr(slash + 1), false, content.size()));
    return;
  }
  // The root exists even when the controller has no files at all.
  std::string root;
  // Comparing local paths accepts any spelling that maps to the root. If that folder is missing,
  // list_folder yields nothing and just "." and ".." are listed.
  bool is_root = mapped && context.controller.tree_path("/", &root) && local == root;
  if (!mapped || (!is_directory(local) && !is_root)) {
    write_err("ls: " + path + ": No such file or directory\n");
    return;
  }
  std::string text = listing_line(".", true, 0) + listing_line("..", true, 0);
  for (const TreeEntry& entry : list_folder(local))
    text += listing_line(entry.name, entry.is_directory, entry.size);
  write_err(text);
}

void answer_rdfile(const CommandContext& context, const Words& args) {
  if (args.empty()) {
    write_err("usage: rdfile <absolute pathname>\n");
    return;
  }
  std::string local;
  std::string content;
  if (!context.controller.tree_path(args[0], &local) || !is_file(local) ||
      !read_file(local, &content)) {
    write_err("rdfile: Unable to open " + args[0] + ": No such file or directory\n");
    return;
  }
  write_out(unix_line_ends(content));
}

void answer_rm(const CommandContext& context, const Words& args) {
  if (args.empty()) {
    write_err("usage: rm <file>\n");
    return;
  }
  for (const std::string& path : args) {
    std::string local;
    // A failed path does not end the loop, so later ones are still removed. A folder never reaches
    // remove_file.
    if (!context.controller.tree_path(path, &local) || !is_file(local) ||
        !os::remove_file(local))
      write_err("rm: " + path + ": No such file or directory\n");
  }
}

}  // namespace ctlsim
