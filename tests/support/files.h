// Whole files for tests: read as bytes, written as bytes.
#pragma once

#include <string>

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes bytes as the whole file; throws std::runtime_error when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);
