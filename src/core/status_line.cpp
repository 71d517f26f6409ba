/*
 * Redraws one line of stderr in place with carriage returns, under a mutex that guards the text
 * and its remembered length together.
 */
#include "core/status_line.h"

#include <cstdio>
#include <mutex>

namespace orvex {

namespace {

std::mutex g_lock;
std::size_t g_shown = 0;  // characters of the line on the console, 0 for none

void write_raw(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

void show_status(const std::string& text) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::string line = "\r" + text;
  // Going from 20 characters to 15 adds 5 spaces, which cover the old tail.
  if (text.size() < g_shown) line += std::string(g_shown - text.size(), ' ');
  write_raw(line);
  g_shown = text.size();
}

void erase_status() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_shown == 0) return;
  write_raw("\r" + std::string(g_shown, ' ') + "\r");
  g_shown = 0;
}

}  // namespace orvex
