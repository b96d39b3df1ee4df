// SPDX-License-Identifier: MIT
#include "bench/loopbackserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a client that has gone away into an error return instead of a SIGPIPE,
    // which would end the process.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The request target of the first line, or the empty text.
std::string ReadTarget(int fd) {
  std::string head;
  char buffer[4096];
  // The head may arrive in several pieces; reading stops at the blank line or once 64 KiB have
  // come in.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    head.append(buffer, static_cast<std::size_t>(got));
  }
  const auto first = head.find(' ');
  const auto second = head.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) return {};
  // For "GET /feed-100.xml?x=1 HTTP/1.1" the spaces are at 3 and 21, which gives 17 characters;
  // dropping the query leaves "/feed-100.xml".
  std::string target = head.substr(first + 1, second - first - 1);
  if (const auto query = target.find('?'); query != std::string::npos) target.resize(query);
  return target;
}

}  // namespace

LoopbackServer::LoopbackServer() {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname reads it back for Url.
  address.sin_port = 0;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listenFd, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Started last, because the loop polls both the listening socket and the pipe.
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  const char stop = 's';
  (void)!::write(m_wake[1], &stop, 1);
  // Joining before the wait below matters: once the accept thread is gone, m_busy can only fall.
  m_acceptThread.join();
  // Connections are answered on detached threads; wait until they are done.
  while (m_busy.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::close(m_listenFd);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
}

void LoopbackServer::Serve(const std::string& path, std::string body) {
  const std::lock_guard lock(m_mutex);
  // Replaces the pointer, not the text, so an answer already under way keeps the body it started
  // with.
  m_bodies[path] = std::make_shared<const std::string>(std::move(body));
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a stop wins over connections still waiting.
    if (fds[1].revents != 0) return;
    const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted before the thread starts; counting inside it would let the destructor see zero while
    // an answer is about to begin.
    ++m_busy;
    std::thread([this, client] {
      Answer(client);
      ::close(client);
      // The thread's last use of this object, since the destructor may finish as soon as the count
      // reaches zero.
      --m_busy;
    }).detach();
  }
}

void LoopbackServer::Answer(int fd) {
  const std::string path = ReadTarget(fd);
  std::shared_ptr<const std::string> body;
  {
    // Held for the lookup only, so a slow client does not block Serve or other answers.
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_bodies.find(path); found != m_bodies.end()) body = found->second;
  }
  if (!body) {
    SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
      "Content-Length: " +
      std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n";
  if (SendAll(fd, head)) SendAll(fd, *body);
  ::shutdown(fd, SHUT_WR);
  // Let the client read to the end before the socket goes.
  char drain[256];
  // Ends when the client closes its side or an error occurs. Closing with unread input could make
  // TCP reset the connection and lose the end of the body.
  while (::recv(fd, drain, sizeof drain, 0) > 0) {
  }
}

}  // namespace bench
