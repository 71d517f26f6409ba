// Reading the whole of standard input in the Windows test programs (the
// simulator and the test binary's children).
#pragma once

#include <windows.h>

#include <string>

namespace shared {

// Everything up to the input's end. ReadFile, not stdio: a missing or closed
// input reads as empty.
inline std::string read_standard_input() {
  std::string input;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  while (in != nullptr && in != INVALID_HANDLE_VALUE &&
         ReadFile(in, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    input.append(buffer, got);
  }
  return input;
}

}  // namespace shared
