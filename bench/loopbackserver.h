// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace bench {

// A minimal HTTP/1.1 server on 127.0.0.1 for the benchmarks: one request per
// connection, each on a thread of its own, answered with 200 and the body
// served for its path (Content-Length announced, no compression) or 404.
// Bodies are shared, never copied per request.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void Serve(const std::string& path, std::string body);
  // "http://127.0.0.1:PORT" followed by path.
  std::string Url(const std::string& path) const;
  int Port() const { return m_port; }

 private:
  void AcceptLoop();
  void Answer(int fd);

  int m_listenFd = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::atomic<int> m_busy{0};
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<const std::string>> m_bodies;
  std::thread m_acceptThread;
};

}  // namespace bench
