// One controller command as the handlers see it.
#pragma once

#include <string>
#include <vector>

#include "controller.h"

namespace ctlsim {

using Words = std::vector<std::string>;

// Where a command runs: the controller, and the tanvel when it came in
// through "tanvel run NAME ..." (empty otherwise).
struct CommandContext {
  const Controller& controller;
  std::string tanvel;
};

// Produces the answer of a command; args are the words after the command's
// name in the command table.
using CommandHandler = void (*)(const CommandContext& context, const Words& args);

// Text without blanks, tabs and line ends around it.
std::string trim(const std::string& text);

// Words separated by blanks or tabs.
Words split_words(const std::string& text);

// Words joined by single blanks: the one spelling of a command that files,
// fault patterns and answers use.
std::string join_words(const Words& words, size_t first = 0);

// The file of the controller folder that, when present, holds a command's
// whole answer: "answers/" and the command, characters that Windows forbids
// in file names replaced by "_".
std::string answer_file(const std::string& command);

}  // namespace ctlsim
