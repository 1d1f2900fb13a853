#include "tests/support/files.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

std::filesystem::path ProjectFile(const std::string& name) { return std::filesystem::path(PROJECT_ROOT) / name; }

Bytes LoadFile(const std::filesystem::path& path) {
  if (!is_regular_file(path)) return {};
  Bytes content(file_size(path));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(content.data()), std::ssize(content));
  return content;
}

void StoreFile(const std::filesystem::path& path, const Bytes& content) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
}

int RunIn(const std::filesystem::path& directory, const std::string& command) {
  const int status = std::system(("cd '" + directory.string() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path FreshDirectory(const std::string& name) {
  const auto directory = ProjectFile("build") / name;
  remove_all(directory);
  create_directories(directory);
  return directory;
}
