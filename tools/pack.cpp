// The packer: fills the containers of an application file.
//
//   pack INPUT OUTPUT NAME=FILE...
//
// NAME is the end of a container's signature, such as BIOSIMG. Containers are filled in the order given,
// so DRV_IMG comes before those that the driver holds. An empty FILE empties the container.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "include/container.h"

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

// Steps over the data of the driver's containers: a payload may hold text that looks like a signature.
std::size_t FindContainer(const std::string& image, const std::string& name, VELPAK_HEADER& header) {
  const std::string prefix = "$_VELPAK_";
  std::size_t at = image.find(prefix);
  while (at != std::string::npos && image.size() - at >= sizeof header) {
    std::memcpy(&header, &image[at], sizeof header);
    const std::string found = image.substr(at + prefix.size(), header.Signature.size() - prefix.size());
    if (header.Capacity > image.size() - at - sizeof header) break;
    if (found == name) return at;
    at = image.find(prefix, at + sizeof header + (found == "DRV_IMG" ? 0 : header.Capacity));
  }
  Die("there is no container " + name);
}

void Fill(std::string& image, const std::string& name, const std::string& path) {
  VELPAK_HEADER header{};
  const std::size_t at = FindContainer(image, name, header);
  const std::string context =
      " (the capacity of " + name + " is " + std::to_string(header.Capacity) + " bytes)";
  std::string payload = path.empty() ? "" : Load(path, header.Capacity, context);
  header.DataSize = payload.size();
  payload.resize(header.Capacity);
  std::memcpy(&image[at], &header, sizeof header);
  image.replace(at + sizeof header, payload.size(), payload);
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
  if (argc < 3) Die("usage: pack INPUT OUTPUT NAME=FILE...");
  std::string image = Load(argv[1], UINT32_MAX, "");
  for (const std::string argument : std::span(argv + 3, argv + argc)) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) Die(argument + ": expected NAME=FILE");
    Fill(image, argument.substr(0, equals), argument.substr(equals + 1));
  }
  Store(image, argv[2]);
  return EXIT_SUCCESS;
}
