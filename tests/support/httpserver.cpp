// SPDX-License-Identifier: MIT
#include "tests/support/httpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

#include "common/text.h"

namespace testsupport {
namespace {

// Runs a real HTTP server on the loopback address for tests to aim clients at. The constructor
// binds a port and starts an accept thread, which gives each connection a thread of its own; that
// thread reads one request head, logs it, copies the route for its path and lets the route write
// through a Connection. Routes, request log and client list share one mutex, released before a
// route runs, so a route may block for long. Stopping sets a flag and writes a byte to a pipe that
// is polled but not read, so it stays readable and wakes each waiting thread.
constexpr std::size_t MaxRequestHeadBytes = 64 * 1024;
// Longest single poll while a request head is awaited; after it ReadRequest looks at the stop flag
// again.
constexpr int PollSliceMs = 50;

// Strips spaces and tabs from both ends only, so " a b\t" gives "a b". The result points into the
// caller's text and must not outlive it.
std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A status not listed here, such as 204, is still sent with its number but with the phrase
// "Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Only the response's side is lowered, so name must be given in lower case: "Content-Length" would
// match nothing.
bool HasHeader(const HttpResponse& response, std::string_view name) {
  return std::any_of(response.headers.begin(), response.headers.end(), [&](const auto& header) {
    return common::AsciiLowercase(header.first) == name;
  });
}

// Builds the status line and headers up to the blank line. A 200 with the body "hello" and no
// headers gives the status line, "Content-Length: 5" and "Connection: close". Routes that write
// their body themselves pass false for addLength.
std::string ResponseHead(const HttpResponse& response, bool addLength) {
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // A second length, or a length beside chunked framing, would contradict what the response
  // already says about its body.
  if (addLength && !HasHeader(response, "content-length") &&
      !HasHeader(response, "transfer-encoding")) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  return head;
}

// Reads errno, so it must be called straight after the failed call, before anything else can
// change it.
[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// ReadRequest stores names in lower case, so only the asked name is lowered here. A missing header
// and one with an empty value look the same to the caller.
std::string HttpRequest::Header(std::string_view name) const {
  const std::string lower = common::AsciiLowercase(name);
  for (const auto& [key, value] : headers) {
    if (key == lower) return value;
  }
  return {};
}

std::string Gzip(std::string_view data) {
  z_stream stream{};
  // 15 window bits plus 16 asks zlib for the gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("zlib could not start compressing");
  }
  std::string out;
  std::string buffer(64 * 1024, '\0');
  // zlib declares its input pointer without const, but deflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  // With Z_FINISH, deflate returns Z_OK when the buffer fills before the end, so the same buffer
  // is offered again until Z_STREAM_END. Empty input also passes through once and gives a complete
  // gzip stream.
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = deflate(&stream, Z_FINISH);
    if (result == Z_STREAM_ERROR) {
      // The stream frees nothing by itself, so it is ended before the throw as well.
      deflateEnd(&stream);
      throw std::runtime_error("zlib could not compress");
    }
    // avail_out is the space left over: 65000 left of 65536 means 536 bytes were written in this
    // turn.
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  return out;
}

// The server's side of one connection, handed to a route.
class HttpServer::Connection {
 public:
  // Borrows both descriptors and the flag. It closes nothing; the server does that after joining
  // the thread.
  Connection(int fd, int wakeFd, const std::atomic<bool>& stopping)
      : m_fd(fd), m_wakeFd(wakeFd), m_stopping(stopping) {}

  // Sends all of data; false when the client has gone or the server stops.
  bool Send(std::string_view data) {
    // send may take only part of the data: if 60 of 100 bytes go, the next turn starts at byte 60.
    while (!data.empty()) {
      if (m_stopping) return false;
      // Without MSG_NOSIGNAL, writing to a client that has closed would raise SIGPIPE and by
      // default end the test process.
      const ssize_t sent = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  void Send(const HttpResponse& response) {
    if (Send(ResponseHead(response, true))) Send(response.body);
  }

  // Waits the time out; false when the client has gone or the server stops first.
  bool Wait(std::chrono::milliseconds time) {
    // The end is fixed once, so bytes from the client that wake the poll early do not lengthen the
    // wait.
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return false;
      // The flag is looked at as well as the pipe, since either may show the stop first.
      if (m_stopping || (fds[0].revents & POLLIN)) return false;
      if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      // Whatever the client sends is read and dropped; left unread, it would make each poll return
      // at once and the loop spin. A read of 0 bytes means the client has closed its side.
      if (fds[1].revents & POLLIN) {
        char sink[4096];
        const ssize_t got = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
      }
    }
  }

  // The request head, or false when none arrives before the client goes.
  bool ReadRequest(HttpRequest& request) {
    std::string head;
    for (;;) {
      // The search runs over everything gathered so far, so a blank line split between two reads
      // is still found.
      const auto end = head.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Drops the blank line and any body bytes read with it. The last header is left without
        // its line break, which is why the parsing below clamps its positions to the size.
        head.resize(end);
        break;
      }
      // Tested before each read, so the head can pass the limit by up to one 4096-byte buffer
      // before it is refused.
      if (head.size() > MaxRequestHeadBytes) return false;
      pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
      if (::poll(fds, 2, PollSliceMs) < 0 && errno != EINTR) return false;
      if (m_stopping || (fds[0].revents & POLLIN)) return false;
      // After a timeout or an interrupted poll no event is set, and the loop simply polls again.
      if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    std::string_view rest(head);
    // With no line break find gives npos, which min turns into the size: a request line without
    // headers is taken whole.
    const auto lineEnd = std::min(rest.find("\r\n"), rest.size());
    const std::string_view line = rest.substr(0, lineEnd);
    rest.remove_prefix(std::min(rest.size(), lineEnd + 2));
    const auto space1 = line.find(' ');
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is "/a?b=1" and the path
    // "/a". The version after the second space is not looked at.
    const auto space2 = line.find(' ', space1 == std::string_view::npos ? 0 : space1 + 1);
    if (space1 == std::string_view::npos || space2 == std::string_view::npos) return false;
    request.method = line.substr(0, space1);
    request.target = line.substr(space1 + 1, space2 - space1 - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    while (!rest.empty()) {
      const auto end = std::min(rest.find("\r\n"), rest.size());
      const std::string_view header = rest.substr(0, end);
      rest.remove_prefix(std::min(rest.size(), end + 2));
      const auto colon = header.find(':');
      // A line without a colon is skipped rather than failing the request.
      if (colon == std::string_view::npos) continue;
      // Split at the first colon, so "Host: localhost:80" keeps its port in the value. Repeated
      // names stay separate entries in the order sent.
      request.headers.emplace_back(common::AsciiLowercase(TrimmedBlanks(header.substr(0, colon))),
                                   std::string(TrimmedBlanks(header.substr(colon + 1))));
    }
    return true;
  }

 private:
  int m_fd;
  int m_wakeFd;
  const std::atomic<bool>& m_stopping;
};

HttpServer::HttpServer() {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  m_wakeRead = pipeFds[0];
  m_wakeWrite = pipeFds[1];
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) ThrowErrno("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ThrowErrno("bind");
  }
  if (::listen(m_listenFd, 64) != 0) ThrowErrno("listen");
  socklen_t length = sizeof address;
  if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ThrowErrno("getsockname");
  }
  m_port = ntohs(address.sin_port);
  // Started last, because the loop uses the descriptors set up above.
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

// The order matters: flag, wake byte, then the join of the accept thread, after which no client
// can be added to the list. Only then are the clients shut down and joined, and the descriptors
// are closed when no thread uses them any more.
HttpServer::~HttpServer() {
  m_stopping = true;
  const char wake = 'x';
  [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<Client> clients;
  {
    const std::lock_guard lock(m_mutex);
    // Unblocks a handler stuck in send() to a client that does not read.
    for (const Client& client : m_clients) ::shutdown(client.fd, SHUT_RDWR);
    // Taken out of the member so that the joins run without the mutex; a thread still in Answer
    // may need it to finish.
    clients.swap(m_clients);
  }
  for (Client& client : clients) {
    if (client.thread.joinable()) client.thread.join();
    ::close(client.fd);
  }
  ::close(m_listenFd);
  ::close(m_wakeRead);
  ::close(m_wakeWrite);
}

std::string HttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void HttpServer::AddRoute(const std::string& path, Route route) {
  const std::lock_guard lock(m_mutex);
  // A later route for the same path replaces the earlier one; a request already being answered
  // keeps its own copy.
  m_routes[path] = std::move(route);
}

void HttpServer::Serve(const std::string& path, HttpResponse response) {
  // Shared, so that a large body is not copied with the route for each request.
  AddRoute(path, [response = std::make_shared<const HttpResponse>(std::move(response))](
                     Connection& connection, const HttpRequest&) { connection.Send(*response); });
}

void HttpServer::Serve(const std::string& path, std::string body) {
  HttpResponse response;
  response.body = std::move(body);
  Serve(path, std::move(response));
}

void HttpServer::ServeGzip(const std::string& path, std::string_view body) {
  HttpResponse response;
  response.headers.emplace_back("Content-Encoding", "gzip");
  // The body is compressed before Serve sees it, so the Content-Length added later counts the
  // compressed bytes.
  response.body = Gzip(body);
  Serve(path, std::move(response));
}

void HttpServer::Redirect(const std::string& path, const std::string& location, int status) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Location", location);
  response.body = "<html><body>Moved</body></html>";
  Serve(path, std::move(response));
}

void HttpServer::Stall(const std::string& path) {
  AddRoute(path, [](Connection& connection, const HttpRequest&) {
    HttpResponse response;
    // Announces 1000 bytes that are never sent, so a client goes on waiting for the body.
    response.headers.emplace_back("Content-Length", "1000");
    if (!connection.Send(ResponseHead(response, false))) return;
    while (connection.Wait(std::chrono::seconds(1))) {
    }
  });
}

void HttpServer::Drip(const std::string& path, std::string body) {
  AddRoute(path, [body = std::move(body)](Connection& connection, const HttpRequest&) {
    HttpResponse response;
    response.headers.emplace_back("Content-Length", std::to_string(body.size()));
    if (!connection.Send(ResponseHead(response, false))) return;
    for (const char c : body) {
      if (!connection.Send(std::string_view(&c, 1))) return;
      // Also waits after the last byte, so a five-byte body takes about five seconds.
      if (!connection.Wait(std::chrono::seconds(1))) return;
    }
  });
}

void HttpServer::Flood(const std::string& path, std::string head, std::string repeated) {
  AddRoute(path, [head = std::move(head), repeated = std::move(repeated)](Connection& connection,
                                                                          const HttpRequest&) {
    HttpResponse response;
    response.headers.emplace_back("Transfer-Encoding", "chunked");
    // Frames data as one chunk with its size in hex: "hello" becomes 5, a line break, hello, a
    // line break. Size 0 marks the end of a chunked body, so head must not be empty.
    const auto chunk = [](std::string_view data) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", data.size());
      return std::string(size) + std::string(data) + "\r\n";
    };
    // Repeated up to at least 64 KiB so that each send carries much data: 10 bytes are taken 6554
    // times, giving 65540. The text must not be empty, or the size would never grow.
    std::string unit;
    while (unit.size() < 64 * 1024) unit += repeated;
    const std::string unitChunk = chunk(unit);
    if (!connection.Send(ResponseHead(response, false)) || !connection.Send(chunk(head))) return;
    while (connection.Send(unitChunk)) {
    }
  });
}

void HttpServer::Handle(const std::string& path,
                        std::function<HttpResponse(const HttpRequest&)> handler) {
  AddRoute(path,
           [handler = std::move(handler)](Connection& connection, const HttpRequest& request) {
             HttpResponse response;
             // An exception that left the connection's thread would end the whole process, so one
             // derived from std::exception becomes a 500 with its message as the body.
             try {
               response = handler(request);
             } catch (const std::exception& e) {
               response = HttpResponse{500, {}, e.what()};
             }
             connection.Send(response);
           });
}

std::vector<HttpRequest> HttpServer::Requests() const {
  const std::lock_guard lock(m_mutex);
  // Returns a copy made under the lock. It includes requests that got 404 and those whose route is
  // still running.
  return m_requests;
}

void HttpServer::AcceptLoop() {
  while (!m_stopping) {
    pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
    // Waits without a timeout; the wake pipe is what ends it when the server stops.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (m_stopping || (fds[0].revents & POLLIN)) return;
    if (!(fds[1].revents & POLLIN)) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Called before the lock below, since it takes the same mutex, which is not recursive.
    // Finished threads are thus joined when the next client connects, or by the destructor.
    ReapFinishedClients();
    // Held through a shared pointer because the Client may move when the vector grows or is
    // partitioned, while the thread keeps writing to the same flag.
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard lock(m_mutex);
    m_clients.push_back(Client{fd, std::thread([this, fd, done] {
                                 Answer(fd);
                                 *done = true;
                               }),
                               done});
  }
}

void HttpServer::ReapFinishedClients() {
  std::vector<Client> finished;
  {
    const std::lock_guard lock(m_mutex);
    // Puts running clients first and finished ones last; the finished tail is then moved out and
    // erased.
    const auto split = std::stable_partition(m_clients.begin(), m_clients.end(),
                                             [](const Client& client) { return !*client.done; });
    std::move(split, m_clients.end(), std::back_inserter(finished));
    m_clients.erase(split, m_clients.end());
  }
  for (Client& client : finished) {
    // Joined outside the lock, and quickly, since the flag is set as the thread's last step.
    client.thread.join();
    ::close(client.fd);
  }
}

void HttpServer::Answer(int fd) {
  Connection connection(fd, m_wakeRead, m_stopping);
  HttpRequest request;
  // An unreadable or incomplete request is neither logged nor answered; the client just sees the
  // connection end.
  if (connection.ReadRequest(request)) {
    Route route;
    {
      const std::lock_guard lock(m_mutex);
      m_requests.push_back(request);
      if (const auto found = m_routes.find(request.path); found != m_routes.end()) {
        // Copied so that the route runs without the lock, which a stalled one would otherwise hold
        // until its client goes. What a handler captured by value is copied too, so changes to it
        // are lost after the request.
        route = found->second;
      }
    }
    if (route) {
      route(connection, request);
    } else {
      connection.Send(HttpResponse{404, {{"Content-Type", "text/plain"}}, "Not Found"});
    }
  }
  // The client sees the end of the response; the descriptor is closed once
  // the thread is joined, so that it is never reused while still listed.
  ::shutdown(fd, SHUT_WR);
}

}  // namespace testsupport
