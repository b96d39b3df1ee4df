// SPDX-License-Identifier: MIT
#include "shell/instancesocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testfolder.h"

namespace {

using namespace std::chrono_literals;

// Stands in for another program that holds the path, without going through ClaimInstance. Because
// it listens with a backlog, a start can connect even though nobody has called accept yet.
common::FileDescriptor Listening(const std::string& path) {
  common::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // One byte less than the field is copied into a zeroed struct, so the path always ends in a NUL.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(socket.get(), 4), 0);
  return socket;
}

// Whether a start that arrives now is answered by the listener: it accepts,
// reads the address up to its NUL, and answers.
std::string AnswerOneStart(int listener) {
  // This blocks until a start connects, and that start then waits for the answer below. The two
  // sides therefore need separate threads.
  common::FileDescriptor start(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  std::string address;
  // One byte is read at a time, so nothing past the NUL is taken. A closed or failed connection
  // also ends the loop and leaves what had arrived.
  char c = 0;
  while (::recv(start.get(), &c, 1, 0) == 1 && c != '\0') address.push_back(c);
  const char taken = shell::AddressTaken;
  // With MSG_NOSIGNAL a start that has already gone makes this check fail instead of ending the
  // test program by SIGPIPE.
  EXPECT_EQ(::send(start.get(), &taken, 1, MSG_NOSIGNAL), 1);
  return address;
}

// A later start reaches the claimed listener and hands its address over.
void ExpectListenerAnswers(const std::string& path, int listener) {
  std::string received;
  std::thread program([&] { received = AnswerOneStart(listener); });
  const shell::InstanceClaim second = shell::ClaimInstance(path, "http://127.0.0.1:9/b.xml", 60s);
  // The join comes before the read of received, which the other thread writes.
  program.join();
  EXPECT_TRUE(second.handedOver);
  EXPECT_EQ(received, "http://127.0.0.1:9/b.xml");
}

TEST(InstanceSocket, theFirstStartListensAndLaterStartsHandTheirAddressOver) {
  const std::string path = (testsupport::FreshTestFolder("inst") / "s").string();
  shell::InstanceClaim first = shell::ClaimInstance(path, "http://x/a", 60s);
  ASSERT_FALSE(first.handedOver);
  ASSERT_TRUE(first.listener.valid());
  struct stat info = {};
  // lstat does not follow links, so a symbolic link to a socket would not pass.
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // No address, a path with blanks and line ends, an address longer than a
  // socket's buffer: each arrives whole.
  for (const std::string& address :
       {std::string(), std::string("/srv/a feed\n.xml"), "http://x/?" + std::string(300000, 'q')}) {
    // The last address is 300010 bytes long, so it must be read while it is being sent. The empty
    // one arrives as a lone NUL.
    std::string received;
    std::thread program([&] { received = AnswerOneStart(first.listener.get()); });
    const shell::InstanceClaim later = shell::ClaimInstance(path, address, 60s);
    program.join();
    EXPECT_TRUE(later.handedOver);
    EXPECT_FALSE(later.listener.valid());
    EXPECT_EQ(received, address);
  }
}

TEST(InstanceSocket, aSocketLeftByAProgramThatEndedIsReplaced) {
  const std::string path = (testsupport::FreshTestFolder("inst") / "s").string();
  // Closing a Unix socket leaves its name in the folder, which is what a program that ended
  // without tidying up leaves behind.
  Listening(path).Close();
  ASSERT_TRUE(std::filesystem::exists(path));
  shell::InstanceClaim claim = shell::ClaimInstance(path, "", 60s);
  ASSERT_FALSE(claim.handedOver);
  ExpectListenerAnswers(path, claim.listener.get());
}

TEST(InstanceSocket, aProgramThatDoesNotAnswerIsTakenForGone) {
  const std::string path = (testsupport::FreshTestFolder("inst") / "s").string();
  // One never accepts; one accepts and reads but never answers; one ends the
  // connection without an answer.
  for (int kind = 0; kind < 3; ++kind) {
    // The round before left a socket under this name, and bind fails on a name that exists.
    std::filesystem::remove(path);
    common::FileDescriptor hung = Listening(path);
    std::thread program([&] {
      if (kind == 0) return;
      common::FileDescriptor start(::accept4(hung.get(), nullptr, nullptr, SOCK_CLOEXEC));
      char c = 1;
      while (c != '\0' && ::recv(start.get(), &c, 1, 0) == 1) {
      }
      // Kind 1 holds the connection open here, having read the address, until the start gives up
      // and closes it. Kind 2 skips this and closes at once as start goes out of scope.
      if (kind == 1) ::recv(start.get(), &c, 1, 0);
    });
    const auto started = std::chrono::steady_clock::now();
    shell::InstanceClaim claim = shell::ClaimInstance(path, "http://x/a", 300ms);
    // On Linux, shutting down a listening socket wakes an accept blocked on it, so the join below
    // cannot wait for a connection that never came.
    if (kind == 1) ::shutdown(hung.get(), SHUT_RDWR);
    EXPECT_FALSE(claim.handedOver) << kind;
    ASSERT_TRUE(claim.listener.valid()) << kind;
    // Kinds 0 and 1 can only be told by waiting out the 300 ms. Kind 2 shows itself by the closed
    // connection, so no least time is asked of it.
    if (kind < 2) EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << kind;
    ExpectListenerAnswers(path, claim.listener.get());
    program.join();
  }
}

TEST(InstanceSocket, aProgramTakenForGoneLeavesItsSuccessorsSocketBehindItself) {
  const std::filesystem::path folder = testsupport::FreshTestFolder("inst");
  const std::string path = (folder / "s").string();
  // The first stops answering (it accepts nothing); the second takes over.
  const shell::InstanceClaim first = shell::ClaimInstance(path, "", 60s);
  shell::InstanceClaim second = shell::ClaimInstance(path, "", 200ms);
  ASSERT_TRUE(second.listener.valid());
  // The name now belongs to the second's socket, so releasing the first must leave it there; the
  // second must still be reachable by it.
  shell::ReleaseInstance(first);
  ExpectListenerAnswers(path, second.listener.get());
  // Only the socket and the lock beside it are there.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s", "s.lock"}));
  shell::ReleaseInstance(second);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(InstanceSocket, refusesWhatIsNoSocketAndAFolderOthersMayEnter) {
  const std::filesystem::path folder = testsupport::FreshTestFolder("inst");
  std::ofstream(folder / "file") << "keep";
  EXPECT_THROW(shell::ClaimInstance((folder / "file").string(), "", 1s), shell::InstanceError);
  EXPECT_TRUE(std::filesystem::exists(folder / "file"));
  // A name of 120 characters is longer than a Unix socket address can hold on Linux (108 bytes),
  // so it must be refused and not cut short.
  EXPECT_THROW(shell::ClaimInstance((folder / std::string(120, 'n')).string(), "", 1s),
               shell::InstanceError);

  const uid_t me = ::getuid();
  const std::filesystem::path runtime = folder / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // A folder that belongs to the user and has mode 0700 is taken as given.
  EXPECT_EQ(shell::InstanceFolder(runtime.c_str(), me, folder.string()), runtime.string());
  const std::string fallback = (folder / ("rezi-duveruv-" + std::to_string(me))).string();
  std::filesystem::permissions(
      runtime, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec);
  // Four reasons for the fallback, one each: a folder its group may enter (mode 0710), a relative
  // path, an empty one and none at all.
  for (const char* given :
       {runtime.c_str(), "relative/runtime", "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(shell::InstanceFolder(given, me, folder.string()), fallback);
  EXPECT_EQ(std::filesystem::status(fallback).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A fallback folder others may enter is not taken.
  std::filesystem::permissions(fallback, std::filesystem::perms::all);
  EXPECT_THROW(shell::InstanceFolder(nullptr, me, folder.string()), shell::InstanceError);
}

}  // namespace
