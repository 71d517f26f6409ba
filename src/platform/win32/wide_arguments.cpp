#include "wide_arguments.h"

#include <windows.h>

namespace orvex {

namespace {

std::string converted(const wchar_t* text, UINT code_page) {
  if (text == nullptr || *text == L'\0') return "";
  const int size = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);  // the terminator
  return out;
}

}  // namespace

CommandLineArguments arguments_from(int argc, wchar_t** wide) {
  CommandLineArguments arguments;
  for (int index = 0; index < argc; ++index) {
    arguments.ansi.push_back(converted(wide[index], CP_ACP));
    arguments.utf8.push_back(converted(wide[index], CP_UTF8));
  }
  return arguments;
}

}  // namespace orvex
