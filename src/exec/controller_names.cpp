#include "exec/controller_names.h"

#include <cctype>
#include <cstddef>
#include <vector>

#include "core/text.h"

namespace orvex {

namespace {

bool is_letter_or_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::vector<std::string> split_at(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool is_ipv4_literal(const std::string& text) {
  const std::vector<std::string> parts = split_at(text, '.');
  if (parts.size() != 4) return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (std::stoi(part) > 255) return false;
  }
  return true;
}

// The 16-bit groups one side of "::" stands for, or -1 when the side is no
// run of groups. Only the last side may end in an IPv4 address (two groups).
int ipv6_groups(const std::string& side, bool last) {
  if (side.empty()) return 0;
  const std::vector<std::string> groups = split_at(side, ':');
  int count = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string& group = groups[i];
    if (last && i + 1 == groups.size() && group.find('.') != std::string::npos) {
      if (!is_ipv4_literal(group)) return -1;
      count += 2;
      continue;
    }
    if (group.empty() || group.size() > 4) return -1;
    for (char c : group) {
      if (!is_hex_digit(c)) return -1;
    }
    ++count;
  }
  return count;
}

bool is_ipv6_literal(const std::string& name) {
  constexpr int kGroups = 8;
  const std::size_t gap = name.find("::");
  if (gap == std::string::npos) return ipv6_groups(name, true) == kGroups;
  if (name.find("::", gap + 1) != std::string::npos) return false;
  const int before = ipv6_groups(name.substr(0, gap), false);
  const int after = ipv6_groups(name.substr(gap + 2), true);
  return before >= 0 && after >= 0 && before + after < kGroups;
}

bool is_host_name(const std::string& name) {
  if (name.empty() || !is_letter_or_digit(name[0])) return false;
  for (char c : name) {
    if (!is_letter_or_digit(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// Names the host reads as a device whatever follows their first dot.
bool is_device_name(const std::string& folder) {
  static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
  static const char* const kNumbered[] = {"com", "lpt"};
  const std::string stem = lower_case(folder.substr(0, folder.find('.')));
  for (const char* device : kDevices) {
    if (stem == device) return true;
  }
  for (const char* device : kNumbered) {
    if (stem.size() == 4 && stem.compare(0, 3, device) == 0 && stem[3] >= '0' && stem[3] <= '9') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_controller_name(const std::string& name) {
  if (name.find(':') != std::string::npos) return is_ipv6_literal(name);
  return is_host_name(name);
}

std::string controller_folder_name(const std::string& name) {
  std::string folder = name;
  for (char& c : folder) {
    if (c == ':') c = '_';
  }
  while (!folder.empty() && (folder.back() == '.' || folder.back() == ' ')) folder.pop_back();
  if (is_device_name(folder)) folder = "_" + folder;
  return folder;
}

bool same_controller_folder(const std::string& a, const std::string& b) {
  return lower_case(controller_folder_name(a)) == lower_case(controller_folder_name(b));
}

}  // namespace orvex
