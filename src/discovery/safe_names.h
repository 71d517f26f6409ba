// The rules a name read from controller output must pass before it is
// recorded: such names are later written into command lines that the host's
// command interpreter reads, and interface names also become host file names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvex {

// The text without its line end (CR, LF) and without surrounding blanks.
std::string clean_name(const std::string& text);

// True for a non-empty name of at most max_length characters that holds no
// control character, blank, double quote, nor any of & | < > ^ % ;.
bool is_safe_name(const std::string& name, std::size_t max_length);

// is_safe_name, and also none of \ / : * ? and neither "." nor "..".
bool is_safe_file_name(const std::string& name, std::size_t max_length);

// The words of a line, split at spaces only; empty words are dropped.
std::vector<std::string> space_separated_words(const std::string& line);

// Appends the name when the list is below its limit; false when it was full.
bool append_within_limit(std::vector<std::string>& list, const std::string& name,
                         std::size_t limit);

}  // namespace orvex
