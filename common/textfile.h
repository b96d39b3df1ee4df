// SPDX-License-Identifier: MIT
#pragma once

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

// Replaces the file whole: the text goes to a temporary beside it, flushed to
// disk and renamed over it, so a reader sees the old file or the new one.
// A new file gets 0666 less the umask, a replaced one keeps its mode. A
// failure leaves the old file as it was and no temporary behind.
void WriteTextFile(const std::string& path, std::string_view text);

// Adds the text after the file's bytes, creating the file when missing, by
// the same whole replacement: what is there keeps every byte, and a failure
// adds nothing. Writers of one folder take turns, so none loses another's text.
void AppendTextFile(const std::string& path, std::string_view text);

// The whole file as text. Throws FileMissing when nothing is at the path,
// FileError when it cannot be opened or read.
std::string ReadTextFile(const std::string& path);

}  // namespace common
