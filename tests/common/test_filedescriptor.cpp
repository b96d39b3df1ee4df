// SPDX-License-Identifier: MIT
#include "common/filedescriptor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Tests the owning descriptor wrapper and WriteAll against real pipes, a socket pair and
// /dev/full. Ownership is checked from outside: F_GETFD tells whether a descriptor number is open,
// so the numbers are looked at right after their owners end, before a new descriptor could reuse
// them. The write tests check the returned bool together with errno or the bytes that arrived.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, closesWhatItOwnsOnceAndHandsItOnWhenMoved) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int reading = ends[0];
  {
    common::FileDescriptor first(reading);
    common::FileDescriptor writing(ends[1]);
    common::FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), reading);
    EXPECT_TRUE(writing.Close());
    EXPECT_FALSE(writing.valid());
    EXPECT_TRUE(writing.Close());  // nothing left to close
    // Had the moved-from object closed the number, or the move itself, this would fail; second
    // closes it where the block ends.
    EXPECT_TRUE(IsOpen(reading));
  }
  EXPECT_FALSE(IsOpen(reading));
  EXPECT_FALSE(IsOpen(ends[1]));
}

TEST(WriteAll, writesEverythingToAPipeAndASocket) {
  const std::string bytes(std::size_t{1} << 20, 'x');  // more than either buffer holds
  for (const bool socket : {false, true}) {
    int ends[2];
    ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
    common::FileDescriptor reading(ends[0]), writing(ends[1]);
    std::string received;
    // The reader must run beside WriteAll: a blocking write of a mebibyte waits until someone
    // drains the buffer.
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(reading.get(), buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(got));
    });
    EXPECT_TRUE(common::WriteAll(writing.get(), bytes)) << socket;
    // Gives the reader its end of file; without it, read would block and join never return.
    writing.Close();
    reader.join();
    EXPECT_EQ(received, bytes) << socket;
  }
}

TEST(WriteAll, failsWithTheReasonWhenNothingMoreIsTaken) {
  // A socket whose peer has gone: a failure, not SIGPIPE ending the test.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  common::FileDescriptor writing(ends[1]);
  ::close(ends[0]);
  // Cleared first, so that a value left by an earlier call cannot pass for this failure's reason.
  errno = 0;
  EXPECT_FALSE(common::WriteAll(writing.get(), "lost"));
  EXPECT_EQ(errno, EPIPE);

  const common::FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (!full.valid()) GTEST_SKIP() << "no /dev/full";
  errno = 0;
  EXPECT_FALSE(common::WriteAll(full.get(), "lost"));
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
