// The command line taken two ways: the ANSI code page, as the program has
// always read it, and UTF-8, for what must reach another program unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide_arguments.h"

namespace orvex {
namespace {

TEST(WideArguments, AnsiAsBeforeAndUtf8AsTyped) {
  wchar_t program[] = L"orvex.exe";
  wchar_t empty[] = L"";
  wchar_t password[] = L"pw:p\u00e4ssw\u00f6rd\u20ac";
  wchar_t* argv[] = {program, empty, password, nullptr};
  const CommandLineArguments arguments = arguments_from(3, argv);
  ASSERT_EQ(arguments.ansi.size(), 3u);
  ASSERT_EQ(arguments.utf8.size(), 3u);
  EXPECT_EQ(arguments.ansi[0], "orvex.exe");
  EXPECT_EQ(arguments.utf8[1], "");
  EXPECT_EQ(arguments.utf8[2], "pw:p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC");
  char ansi[64] = {};
  WideCharToMultiByte(CP_ACP, 0, password, -1, ansi, sizeof ansi, nullptr, nullptr);
  EXPECT_EQ(arguments.ansi[2], ansi);
  // In Windows-1252 (Wine's default here) the two forms differ.
  if (GetACP() == 1252) {
    EXPECT_EQ(arguments.ansi[2], "pw:p\xE4ssw\xF6rd\x80");
  }
}

}  // namespace
}  // namespace orvex
