#include "launcher/command_line.h"

#include <algorithm>
#include <string_view>

#include "platform/services.h"

namespace {

constexpr std::u16string_view kBlanks = u" \t";

// The shell quotes a name that holds a blank.
std::u16string_view AfterProgramName(std::u16string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(kBlanks), line.size()));
  const UINTN end = line.starts_with(u'"') ? line.find(u'"', 1) : line.find_first_of(kBlanks);
  return end == line.npos ? std::u16string_view() : line.substr(end + 1);
}

}  // namespace

bool HasArguments() {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  if (IsError(HandleProtocol(gImageHandle, loaded)) || loaded->LoadOptions == nullptr) return false;
  const std::u16string_view options(loaded->LoadOptions, loaded->LoadOptionsSize / sizeof(CHAR16));
  const std::u16string_view line = options.substr(0, options.find(u'\0'));
  return AfterProgramName(line).find_first_not_of(kBlanks) != std::u16string_view::npos;
}
