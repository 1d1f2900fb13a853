// The packer: fills the containers of an application file.
//
//   pack INPUT OUTPUT NAME=FILE...
//
// NAME is the end of a container's signature, such as BIOSIMG. Containers are filled in the order given,
// so DRV_IMG comes before those that the driver holds. An empty FILE empties the container.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "include/container.h"
#include "include/settings_text.h"
#include "tools/warnings.h"

namespace {

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "pack: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

// `context` ends the line of a failure.
std::string Load(const std::string& path, UINT64 limit, const std::string& context) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) Die(path + ": " + error.message() + context);
  if (size > limit) Die(path + ": " + std::to_string(size) + " bytes are too many" + context);
  std::string content(size, '\0');
  if (!std::ifstream(path, std::ios::binary).read(content.data(), std::ssize(content))) {
    Die(path + ": cannot be read" + context);
  }
  return content;
}

// Calls `visit` with each container's offset, header and name, until it returns true. Steps over the data
// of the driver's containers: a payload may hold text that looks like a signature.
template <class Visit>
bool EachContainer(const std::string& image, Visit visit) {
  const std::string prefix = "$_VELPAK_";
  VELPAK_HEADER header{};
  std::size_t at = image.find(prefix);
  while (at != std::string::npos && image.size() - at >= sizeof header) {
    std::memcpy(&header, &image[at], sizeof header);
    const std::string found = image.substr(at + prefix.size(), header.Signature.size() - prefix.size());
    if (header.Capacity > image.size() - at - sizeof header) break;
    if (visit(at, header, found)) return true;
    at = image.find(prefix, at + sizeof header + (found == "DRV_IMG" ? 0 : header.Capacity));
  }
  return false;
}

std::size_t FindContainer(const std::string& image, const std::string& name, VELPAK_HEADER& header) {
  std::size_t container = 0;
  const auto is_wanted = [&](std::size_t at, const VELPAK_HEADER& found_header, const std::string& found) {
    header = found_header;
    container = at;
    return found == name;
  };
  if (!EachContainer(image, is_wanted)) Die("there is no container " + name);
  return container;
}

// The driver takes the first occurrence of a signature, so a copy in a payload before it would stand for
// the container.
void ExpectEachSignatureOnce(const std::string& image, const std::string& path) {
  EachContainer(image, [&](std::size_t, const VELPAK_HEADER& header, const std::string&) {
    const std::string signature(header.Signature.begin(), header.Signature.end());
    int count = 0;
    for (auto at = image.find(signature); at != std::string::npos; at = image.find(signature, at + 1)) {
      ++count;
    }
    if (count > 1) {
      Die(path + ": " + signature + " occurs " + std::to_string(count) +
          " times, and the driver reads the first");
    }
    return false;
  });
}

void ExpectSettingsText(const std::string& text, const std::string& path) {
  const SETTINGS_TEXT_FAULT fault = FindSettingsTextFault(text);
  if (fault.found == nullptr) return;
  Die(path + ": the settings text holds " + fault.found + " at offset " + std::to_string(fault.offset) +
      "; the driver reads 8-bit text with LF or CR LF line ends");
}

std::vector<std::string> WarningsAbout(const std::string& name, const std::string& payload) {
  if (name == "INI_IMG") return SettingsWarnings(payload);
  if (name == "BIOSIMG") return FirmwareWarnings(payload);
  return {};
}

// A file's warnings, as lines.
std::string Warnings(const std::string& path, const std::vector<std::string>& warnings) {
  std::string lines;
  for (const std::string& warning : warnings) {
    lines.append("pack: warning: ").append(path).append(": ").append(warning) += '\n';
  }
  return lines;
}

// Returns the warnings about the payload.
std::string Fill(std::string& image, const std::string& name, const std::string& path) {
  VELPAK_HEADER header{};
  const std::size_t at = FindContainer(image, name, header);
  const std::string context =
      " (the capacity of " + name + " is " + std::to_string(header.Capacity) + " bytes)";
  std::string payload = path.empty() ? "" : Load(path, header.Capacity, context);
  if (name == "INI_IMG") ExpectSettingsText(payload, path);
  std::string warnings = Warnings(path, WarningsAbout(name, payload));
  header.DataSize = payload.size();
  payload.resize(header.Capacity);
  std::memcpy(&image[at], &header, sizeof header);
  image.replace(at + sizeof header, payload.size(), payload);
  return warnings;
}

// The output appears whole or not at all.
void Store(const std::string& image, const std::string& path) {
  const std::string temporary = path + ".part";
  std::ofstream out(temporary, std::ios::binary);
  out << image;
  out.close();
  if (out && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  std::remove(temporary.c_str());
  Die(path + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit is to fail like any other, not to end the packer before it cleans up.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 3) Die("usage: pack INPUT OUTPUT NAME=FILE...");
  std::string image = Load(argv[1], UINT32_MAX, "");
  // Only a file that is packed has warnings.
  std::string warnings;
  for (const std::string argument : std::span(argv + 3, argv + argc)) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) Die(argument + ": expected NAME=FILE");
    warnings += Fill(image, argument.substr(0, equals), argument.substr(equals + 1));
  }
  ExpectEachSignatureOnce(image, argv[2]);
  Store(image, argv[2]);
  std::fputs(warnings.c_str(), stderr);
  return EXIT_SUCCESS;
}
