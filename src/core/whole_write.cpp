#include "core/whole_write.h"

#include <cerrno>

#include "platform/platform.h"

namespace orvex {

std::optional<WriteRefusal> write_whole(std::FILE* stream, std::string_view text) {
  std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  if (written == text.size()) return std::nullopt;
  // The first short write may leave an earlier call's code behind; the
  // second is refused outright, with its own.
  errno = 0;
  written += std::fwrite(text.data() + written, 1, text.size() - written, stream);
  if (written == text.size()) return std::nullopt;
  return WriteRefusal{platform().last_error(), errno};
}

}  // namespace orvex
