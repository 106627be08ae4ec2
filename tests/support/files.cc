/*
 * Moves whole files between disk and strings in binary mode, so no byte is translated on the way.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too, as write() leaves the stream's failure state set.
  if (!out) throw std::runtime_error("cannot write " + path);
}
