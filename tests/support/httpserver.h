// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the server read it.
struct HttpRequest {
  std::string method;
  std::string target;                                        // as sent: path and query
  std::string path;                                          // the target without its query
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  // The first value of the header (name in any case), or the empty text.
  std::string Header(std::string_view name) const;
};

// A response for Serve and Handle. Content-Length is added unless headers
// name Content-Length or Transfer-Encoding themselves.
struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The data compressed in the gzip format.
std::string Gzip(std::string_view data);

// A loopback HTTP/1.1 server for tests: listens on 127.0.0.1 on a free port
// and answers on threads of its own, one request per connection
// (Connection: close). A request goes to the route of its exact path (the
// query is not looked at); a path without a route gets 404. Routes may be
// added while it runs. The destructor returns promptly, also while a client
// is stalled, dripped or flooded.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:PORT" followed by path, which starts with '/'.
  std::string Url(std::string_view path) const;

  // Answers every request for path with the response.
  void Serve(const std::string& path, HttpResponse response);
  // Answers with status 200 and the body, with no Content-Type.
  void Serve(const std::string& path, std::string body);
  // Answers with the body gzip-compressed and Content-Encoding: gzip.
  void ServeGzip(const std::string& path, std::string_view body);
  // Answers with the status and Location: location, and a short body.
  void Redirect(const std::string& path, const std::string& location, int status = 302);
  // Sends the headers of a 200 announcing a body, then nothing until the
  // client goes or the server stops.
  void Stall(const std::string& path);
  // Sends the body one byte a second (its length announced).
  void Drip(const std::string& path, std::string body);
  // Sends a chunked 200: head, then repeated without end, until the client
  // goes or the server stops.
  void Flood(const std::string& path, std::string head, std::string repeated);
  // Answers with what handler returns; it runs on the connection's thread,
  // and a handler that throws gives 500.
  void Handle(const std::string& path, std::function<HttpResponse(const HttpRequest&)> handler);

  // The requests received so far, in order of arrival.
  std::vector<HttpRequest> Requests() const;

  class Connection;

 private:
  using Route = std::function<void(Connection&, const HttpRequest&)>;
  struct Client {
    int fd;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void AddRoute(const std::string& path, Route route);
  void AcceptLoop();
  void Answer(int fd);
  void ReapFinishedClients();

  int m_listenFd = -1;
  int m_wakeRead = -1;
  int m_wakeWrite = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_mutex;
  std::map<std::string, Route> m_routes;
  std::vector<HttpRequest> m_requests;
  std::vector<Client> m_clients;
  std::thread m_acceptThread;
};

}  // namespace testsupport
