// Files and commands on the host.
#pragma once

#include <filesystem>

#include "tests/support/builders.h"

// A path from the project's root.
std::filesystem::path ProjectFile(const std::string& name);

// Empty when there is no such file.
Bytes LoadFile(const std::filesystem::path& path);
void StoreFile(const std::filesystem::path& path, const Bytes& content);

// Runs a shell command in a directory, and returns its exit code.
int RunIn(const std::filesystem::path& directory, const std::string& command);

// An empty directory under build/.
std::filesystem::path FreshDirectory(const std::string& name);
