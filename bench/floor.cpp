// SPDX-License-Identifier: MIT
#include "bench/floor.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

namespace bench {
namespace {

using CtxtPtr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;
using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

void InitOnce() {
  static std::once_flag once;
  // Callers arriving together wait here until the first has finished, so no thread uses either
  // library half set up.
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    xmlInitParser();
  });
}

// The push parser is created from the first piece, as libxml2 wants the
// first bytes to detect the encoding.
struct Push {
  // Null means that no bytes have come yet; Feed and Finish both rely on that.
  CtxtPtr ctxt{nullptr, &xmlFreeParserCtxt};
  void Feed(const char* data, std::size_t size) {
    if (!ctxt) {
      // Of a first piece of 16,384 bytes, 4 create the parser and 16,380 go to xmlParseChunk. A
      // piece of 4 bytes or fewer is used up here, hence the size check below.
      const int head = static_cast<int>(std::min<std::size_t>(size, 4));
      ctxt.reset(xmlCreatePushParserCtxt(nullptr, nullptr, data, head, nullptr));
      if (!ctxt) throw std::runtime_error("xmlCreatePushParserCtxt failed");
      data += head;
      size -= static_cast<std::size_t>(head);
    }
    // The result is not looked at here; Finish learns of parse errors from wellFormed.
    if (size > 0) xmlParseChunk(ctxt.get(), data, static_cast<int>(size), 0);
  }
  xmlDocPtr Finish() {
    if (!ctxt) throw std::runtime_error("no bytes to parse");
    // The last argument marks the end of input, without which an unfinished document would not be
    // noticed.
    xmlParseChunk(ctxt.get(), nullptr, 0, 1);
    xmlDocPtr doc = ctxt->myDoc;
    // The tree now belongs to this function, then to the caller. Freeing the parser context does
    // not free the tree, so the failure path below does.
    ctxt->myDoc = nullptr;
    if (!ctxt->wellFormed) {
      if (doc != nullptr) xmlFreeDoc(doc);
      throw std::runtime_error("not well-formed");
    }
    return doc;
  }
};

void FeedPush(void* push, const char* data, std::size_t size) {
  static_cast<Push*>(push)->Feed(data, size);
}

struct Receiver {
  PieceSink sink;
  void* context;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  const auto* receiver = static_cast<const Receiver*>(user);
  receiver->sink(receiver->context, data, size * count);
  // Any other number would make libcurl abort the transfer.
  return size * count;
}

FloorListing ListTitles(xmlDocPtr doc, TitleSink sink, void* context) {
  FloorListing listing;
  // Takes ownership first, so the tree is freed on every way out once the caller lets go.
  listing.document =
      std::shared_ptr<void>(doc, [](void* d) { xmlFreeDoc(static_cast<xmlDocPtr>(d)); });
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> xpath(xmlXPathNewContext(doc),
                                                                         &xmlXPathFreeContext);
  // The XPath is relative and starts at the document node, from which "rss" is the root element.
  xpath->node = reinterpret_cast<xmlNodePtr>(doc);
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> items(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("rss/channel/item"), xpath.get()),
      &xmlXPathFreeObject);
  // Nothing selected gives a listing of 0 items that still holds its document.
  if (!items || items->nodesetval == nullptr) return listing;
  const xmlNodeSet* nodes = items->nodesetval;
  for (int i = 0; i < nodes->nodeNr; ++i) {
    for (xmlNodePtr child = nodes->nodeTab[i]->children; child != nullptr; child = child->next) {
      // The namespace test passes over prefixed elements such as media:title.
      if (child->type == XML_ELEMENT_NODE && child->ns == nullptr &&
          std::strcmp(reinterpret_cast<const char*>(child->name), "title") == 0) {
        xmlChar* text = xmlNodeGetContent(child);
        sink(context, reinterpret_cast<const char*>(text),
             std::strlen(reinterpret_cast<const char*>(text)));
        // xmlNodeGetContent returns a fresh copy, freed only after the sink has used it.
        xmlFree(text);
        break;
      }
    }
  }
  // Counts items, not titles: one without a title is included though the sink never saw it.
  listing.items = nodes->nodeNr;
  return listing;
}

}  // namespace

void FloorFetch(const std::string& url, PieceSink sink, void* context) {
  InitOnce();
  Receiver receiver{sink, context};
  CurlPtr curl(curl_easy_init(), &curl_easy_cleanup);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &receiver);
  // An HTTP status such as 404 is not an error here; its body goes to the sink like any other.
  if (const CURLcode result = curl_easy_perform(curl.get()); result != CURLE_OK) {
    throw std::runtime_error(std::string("fetch failed: ") + curl_easy_strerror(result));
  }
}

void FloorPieces(std::string_view bytes, PieceSink sink, void* context) {
  InitOnce();
  constexpr std::size_t Piece = std::size_t{256} << 10;
  while (!bytes.empty()) {
    // 600,000 bytes go out as 262,144, 262,144 and 75,712. Empty input makes no call, and Finish
    // then throws.
    const std::size_t take = std::min(bytes.size(), Piece);
    sink(context, bytes.data(), take);
    bytes.remove_prefix(take);
  }
}

FloorListing FloorFetchAndList(const std::string& url, TitleSink sink, void* context) {
  Push push;
  FloorFetch(url, &FeedPush, &push);
  // The parser context goes when push does; the tree lives on in the listing.
  return ListTitles(push.Finish(), sink, context);
}

FloorListing FloorParseAndList(std::string_view bytes, TitleSink sink, void* context) {
  Push push;
  FloorPieces(bytes, &FeedPush, &push);
  return ListTitles(push.Finish(), sink, context);
}

}  // namespace bench
