// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// A file operation that went wrong; what() names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opening for reading found no file at the path.
class FileMissing : public FileError {
 public:
  using FileError::FileError;
};

// A reader meets the old file or the new one whole, and a failure leaves the
// old one as it was. A replaced file keeps its mode.
void WriteTextFile(const std::string& path, std::string_view text);

// Replaces the file whole with its bytes and the text after them; writers of
// one folder take turns, so none loses another's text.
void AppendTextFile(const std::string& path, std::string_view text);

// The most a text file of the program's may hold when it is read.
inline constexpr std::size_t MaxTextFileBytes = std::size_t{16} << 20;

// The whole file as text, when it is a regular file of at most limit bytes:
// never waits on a pipe or a device. Throws FileMissing when nothing is at
// the path, FileError when it cannot be opened or read, or is no such file.
std::string ReadTextFile(const std::string& path, std::size_t limit = MaxTextFileBytes);

}  // namespace common
