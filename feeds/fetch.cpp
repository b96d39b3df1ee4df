// SPDX-License-Identifier: MIT
#include "feeds/fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include "buildsettings.h"
#include "common/filedescriptor.h"
#include "common/text.h"
#include "feeds/failuretext.h"
#include "feeds/urlscheme.h"

namespace feeds {

// Delivers the bytes behind an address to the caller's sink piece by piece, from a local file or
// through libcurl. FetchSource picks the way by scheme: none means a local path, http, https and
// file go to FetchUrl, and other schemes are refused. On both ways a Counter checks a piece
// against the size cap before the sink gets it. Under libcurl, OnBody and FetchUrl share one
// Transfer: the callback records what went wrong and aborts, and FetchUrl throws it once curl has
// returned.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

[[noreturn]] void FailFetch(const std::string& source, const std::string& reason) {
  throw FeedError("Cannot fetch " + source + ": " + reason);
}

[[noreturn]] void FailUnreachable(const std::string& source, const std::string& reason) {
  throw UnreachableError("Cannot fetch " + source + ": " + reason);
}

// The failures of the way to the server rather than of the feed.
bool IsUnreachable(CURLcode result) {
  // Whatever is not listed, such as a certificate that fails verification, becomes a plain
  // FeedError, so callers do not take it for a passing network trouble.
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void FailStatus(const std::string& source, long status) {
  // A 503 is thrown as UnreachableError, a 404 as plain FeedError; 500 itself belongs to the first
  // kind.
  if (status >= 500) FailUnreachable(source, "HTTP " + std::to_string(status));
  FailFetch(source, "HTTP " + std::to_string(status));
}

// A header value fit to be sent back: one line, of a sane length.
std::string UsableHeaderValue(std::string_view value) {
  constexpr std::size_t MaxValidatorBytes = 1024;
  // An overlong value is dropped whole rather than cut, since a shortened validator would no
  // longer equal the one the server gave.
  if (value.size() > MaxValidatorBytes) return {};
  for (const char c : value) {
    // A line break inside the value would begin a new header line in the request.
    if (c == '\r' || c == '\n' || c == '\0') return {};
  }
  return std::string(common::Trimmed(value));
}

// The last response's header, or empty.
std::string ResponseHeader(CURL* curl, const char* name) {
  struct curl_header* header = nullptr;
  // Request -1 is the last one of a redirect chain, so an ETag sent along with a redirect is not
  // taken for the feed's. Index 0 takes the first header where the name is repeated.
  if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      header == nullptr || header->value == nullptr)
    return {};
  return UsableHeaderValue(header->value);
}

using HeaderListPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Appends "name: value" unless the value is empty or could break the request.
void AddHeader(HeaderListPtr& list, std::string_view name, std::string_view value) {
  const std::string usable = UsableHeaderValue(value);
  if (usable.empty()) return;
  const std::string line = std::string(name) + ": " + usable;
  // On failure curl_slist_append returns null and leaves the old list alone, so the list keeps its
  // ownership until the result is known.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  // The grown list still contains the old nodes, so ownership is given up before reset; reset
  // alone would free the nodes it is about to hold.
  list.release();
  list.reset(grown);
}

// The lowercase scheme of a URL, or nothing for a plain path.
std::optional<std::string> SchemeOf(const std::string& source) {
  const auto colon = source.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string_view scheme = std::string_view(source).substr(0, colon);
  if (!IsUrlScheme(scheme)) return std::nullopt;
  return common::AsciiLowercase(scheme);
}

// Keeps the running size of one body. It refers to the source text without copying it, so that
// string must outlive the counter.
class Counter {
 public:
  Counter(const std::string& source, std::size_t maxBytes) : m_source(source), m_max(maxBytes) {}
  // Throws once the body grows past the cap.
  void Add(std::size_t bytes) {
    // m_received never exceeds m_max, so the subtraction cannot wrap, while adding first could
    // overflow. With a cap of 100 and 90 received, a piece of 10 still passes and one of 11
    // throws.
    if (bytes > m_max - m_received) FailFetch(m_source, "larger than " + SizeText(m_max));
    m_received += bytes;
  }

 private:
  const std::string& m_source;
  std::size_t m_max;
  std::size_t m_received = 0;
};

void ReadLocalFile(const std::string& path, const FetchOptions& options, const BodySink& sink) {
  // Throws on every path although it returns void; the code after each call relies on that.
  const auto failRead = [&path](int error) -> void {
    if (error == ENOENT) {
      // Blanks alone are no address, though they were tried as a file name.
      if (path.find_first_not_of(' ') == std::string::npos) throw FeedError(NoAddressText());
      // Gives a text only when a blank surrounds the path; otherwise the general message for a
      // missing file follows.
      if (auto text = BlankAddressText(path, AddressFailure::NoSuchFile, std::strerror(error)))
        throw FeedError(*text);
      throw FeedError(NoSuchFileText(path, std::strerror(error)));
    }
    throw FeedError("Cannot read " + path + ": " + std::strerror(error));
  };
  const common::FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  const int fd = file.get();
  if (fd < 0) failRead(errno);
  struct stat info = {};
  // Opening a directory read-only succeeds, so it is caught here and reported as EISDIR before any
  // read.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) failRead(EISDIR);
  Counter counter(path, options.maxBytes);
  std::vector<char> buffer(std::size_t{256} << 10);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before any data came; trying again loses nothing.
      if (errno == EINTR) continue;
      failRead(errno);
    }
    if (got == 0) return;
    // Counting comes first, so the piece that breaks the cap never reaches the sink, though
    // earlier pieces already have.
    counter.Add(static_cast<std::size_t>(got));
    // The view points into a buffer the next read overwrites, so a sink must copy what it wants to
    // keep.
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

// What FetchUrl and the C callback share during one transfer. It holds the sink by reference and
// the response sink by pointer, so it must not outlive the FetchUrl call that fills it.
struct Transfer {
  CURL* curl;
  const BodySink& sink;
  Counter counter;
  std::exception_ptr failure;
  // The HTTP status of 400 or more that made OnBody abort; 0 when it refused none.
  long refusedStatus = 0;
  const ResponseSink* response = nullptr;
  bool responseGiven = false;
};

// The response's facts, once, as its body begins.
void GiveResponse(Transfer& transfer) {
  // OnBody calls this for each piece and FetchUrl once more after the transfer; the flag lets only
  // the first call through.
  if (transfer.responseGiven) return;
  transfer.responseGiven = true;
  if (transfer.response == nullptr || !*transfer.response) return;
  ResponseFacts facts;
  const char* text = nullptr;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK &&
      text != nullptr)
    facts.address = text;
  text = nullptr;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text != nullptr)
    facts.charset = CharsetOfContentType(text);
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &facts.status);
  facts.etag = ResponseHeader(transfer.curl, "ETag");
  facts.lastModified = ResponseHeader(transfer.curl, "Last-Modified");
  (*transfer.response)(facts);
}

long ResponseCode(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// curl is C: nothing may be thrown through it, so a failure is kept and the
// transfer aborted by taking less than was offered.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const long code = ResponseCode(transfer->curl);
  // The body of an error answer is no feed, so none of it reaches the sink. Returning 0 aborts the
  // transfer, and FetchUrl reports the status kept here.
  if (code >= 400) {
    transfer->refusedStatus = code;
    return 0;
  }
  try {
    GiveResponse(*transfer);
    transfer->counter.Add(bytes);
    transfer->sink(std::string_view(data, bytes));
  } catch (...) {
    // Covers whatever the response sink, the counter or the body sink throws; FetchUrl rethrows it
    // with its type unchanged.
    transfer->failure = std::current_exception();
    return 0;
  }
  return bytes;
}

void FetchUrl(const std::string& url, const FetchOptions& options, const BodySink& sink,
              const ResponseSink& response) {
  InitCurlOnce();
  CurlPtr owner(curl_easy_init(), &curl_easy_cleanup);
  if (!owner) FailFetch(url, "libcurl could not start a transfer");
  CURL* curl = owner.get();
  char errors[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl, sink, Counter(url, options.maxBytes), nullptr};
  // A file URL has no HTTP response, so the pointer stays null, which also keeps the validator
  // headers from being added below.
  if (SchemeOf(url) != "file") transfer.response = &response;
  const std::string userAgent = std::string("Rezi Duveruv/") + common::ProgramVersion;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // The system's proxy (http_proxy and the like) is used, never for loopback.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Narrower than the protocols allowed for the first address: a redirect must not lead from the
  // network to a local file.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.transferTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
  // Stops early when the size is announced; the write callback counts the rest.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name, not merely to be valid.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 128L * 1024);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  HeaderListPtr headers(nullptr, &curl_slist_free_all);
  if (transfer.response != nullptr) {
    AddHeader(headers, "If-None-Match", options.ifNoneMatch);
    AddHeader(headers, "If-Modified-Since", options.ifModifiedSince);
  }
  // libcurl does not copy this list, so it has to live until the transfer is over.
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode result = curl_easy_perform(curl);
  // The order of these checks matters. An abort from OnBody makes curl report only a write error,
  // so the kept exception and the refused status must be looked at before the result code.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  if (transfer.refusedStatus != 0) FailStatus(url, transfer.refusedStatus);
  if (result == CURLE_FILESIZE_EXCEEDED)
    FailFetch(url, "larger than " + SizeText(options.maxBytes));
  // An effective address other than the requested one shows that a redirect led to the refused
  // scheme, so the message can name that target, as when an http address leads to ftp.
  if (const char* target = nullptr;
      result == CURLE_UNSUPPORTED_PROTOCOL &&
      curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &target) == CURLE_OK && target != nullptr &&
      url != target) {
    FailFetch(url, std::string("redirected to ") + target +
                       ", and only http and https redirects are followed");
  }
  // curl may leave the error buffer empty; the general text for the code then stands in.
  const std::string reason = errors[0] != '\0' ? errors : curl_easy_strerror(result);
  if (result == CURLE_URL_MALFORMAT) {
    if (auto text = BlankAddressText(url, AddressFailure::MalformedUrl, reason))
      throw FeedError(*text);
  }
  if (IsUnreachable(result)) FailUnreachable(url, reason);
  if (result != CURLE_OK) FailFetch(url, reason);
  // An error answer without a body never reaches OnBody, so its status is checked here as well.
  if (const long code = ResponseCode(curl); code >= 400) FailStatus(url, code);
  // An empty body still has its facts.
  GiveResponse(transfer);
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) {
  // The media type itself has no equals sign and is passed over; the first charset parameter wins.
  // From text/xml; Charset="UTF-8" comes UTF-8, in the case it was written.
  for (std::string_view part : common::SplitText(contentType, ";")) {
    part = common::Trimmed(part);
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos ||
        common::AsciiLowercase(common::Trimmed(part.substr(0, equals))) != "charset")
      continue;
    std::string_view value = common::Trimmed(part.substr(equals + 1));
    // The length check keeps a single quote mark from counting as both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

void FetchSource(const std::string& source, const FetchOptions& options, const BodySink& sink,
                 const ResponseSink& response) {
  if (source.empty()) throw FeedError(NoAddressText());
  const auto scheme = SchemeOf(source);
  // A local path has no response, so the response sink is not called for it.
  if (!scheme) return ReadLocalFile(source, options, sink);
  if (*scheme == "http" || *scheme == "https" || *scheme == "file") {
    return FetchUrl(source, options, sink, response);
  }
  FailFetch(source, "only http, https and file addresses can be fetched");
}

}  // namespace feeds
