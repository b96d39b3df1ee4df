// SPDX-License-Identifier: MIT
#include "common/textfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/filedescriptor.h"

namespace common {
namespace {

// Reads, writes and appends whole text files, converting between the program's UTF-8 and the
// system code page on the way. On Windows the conversion goes through UTF-16; elsewhere the bytes
// are copied as they are. Each file operation opens its own descriptor and keeps nothing between
// calls. Failures are thrown as FileError, usually through Fail with the errno of the call that
// failed.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw FileError("cannot " + what + " " + path + ": " + std::strerror(error));
}

void WriteOrFail(FileDescriptor& file, const std::string& bytes, const std::string& path) {
  if (WriteAll(file.get(), bytes)) return;
  // Saved before Close, which can change errno.
  const int error = errno;
  file.Close();
  Fail("write", path, error);
}

#ifdef _WIN32
std::wstring Widen(std::string_view text, UINT codePage) {
  // The Windows call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures and the second fills. With an explicit length no terminating null
  // is counted.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}
#endif

}  // namespace

std::string ToSystemCodePage(std::string_view utf8) {
#ifdef _WIN32
  const std::wstring wide = Widen(utf8, CP_UTF8);
  if (wide.empty()) return {};
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  const int n =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), nullptr, 0, "?", nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), bytes.data(), n, "?", nullptr);
  return bytes;
#else
  return std::string(utf8);
#endif
}

std::string FromSystemCodePage(std::string_view bytes) {
#ifdef _WIN32
  const std::wstring wide = Widen(bytes, CP_ACP);
  if (wide.empty()) return {};
  // For UTF-8 output the API requires both default-character arguments to be null.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
#else
  return std::string(bytes);
#endif
}

void WriteTextFile(const std::string& path, std::string_view utf8Text) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) Fail("open", path, errno);
  WriteOrFail(file, ToSystemCodePage(utf8Text), path);
  // Some file systems report a failed write only at close, so the result counts.
  if (!file.Close()) Fail("close", path, errno);
}

void AppendTextFile(const std::string& path, std::string_view utf8Text) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (!file.valid()) Fail("open", path, errno);
  const std::string bytes = ToSystemCodePage(utf8Text);
  ssize_t n;
  // A single write keeps the text in one piece among other appenders; a loop over the remainder
  // could let their output in between. Repeating after EINTR is harmless, as nothing was written
  // then.
  do {
    n = ::write(file.get(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) Fail("write", path, errno);
  // The part already written stays in the file.
  if (static_cast<std::size_t>(n) != bytes.size())
    throw FileError("cannot write " + path + ": only " + std::to_string(n) + " of " +
                    std::to_string(bytes.size()) + " bytes were written");
  if (!file.Close()) Fail("close", path, errno);
}

std::string ReadTextFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    // Copied before building the message, which could disturb errno.
    const int error = errno;
    // ENOENT also covers a missing folder on the way to the file.
    if (error == ENOENT) throw FileMissing("no file " + path);
    Fail("open", path, error);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read", path, errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // Converted only once complete, so a multibyte character split between two reads stays whole.
  return FromSystemCodePage(bytes);
}

}  // namespace common
