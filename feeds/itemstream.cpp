// SPDX-License-Identifier: MIT
#include "feeds/itemstream.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/littleendian.h"

namespace feeds {
namespace {

// Writes a load's result as a flat run of records and reads it back, checking each record against
// the grammar and the limits. The writer appends to a buffer that its owner empties with Take, and
// must be called in stream order: items, the count, the end. Read goes through the bytes once,
// tracking how many texts of an item it has and whether the count and the end have come. The
// document it returns points into the stream, so it holds the stream's owner.
constexpr char CountRecord = 'C';
constexpr char EndRecord = 'E';
constexpr char FailureRecord = 'X';
// The kind byte and the 32-bit length.
constexpr std::size_t RecordHeaderBytes = 5;
constexpr std::size_t MaxFailureBytes = std::size_t{64} << 10;
// More items than the parser's node bound lets a document have.
constexpr std::size_t MaxItemCount = std::size_t{1} << 21;
// Read tells items apart by this number alone, since no record marks where an item starts; it has
// to match what FeedItem::Texts() gives.
constexpr int TextsPerItem = 4;
// After an item's four texts: another of its texts (a slot byte, its state
// byte, the text), and each of its enclosures (url and type, each after its
// 32-bit length, then the length as written). A stream without them reads
// as before.
constexpr char MoreTextRecord = 'M';
constexpr char EnclosureRecord = 'N';
constexpr char ChannelTitleRecord = 'H';
// Far more than a readable head of a title takes.
constexpr std::size_t MaxChannelTitleBytes = std::size_t{4} << 10;
// The slot byte and the state byte in front of the text.
constexpr std::size_t MoreTextHeaderBytes = 2;

[[noreturn]] void Broken(const std::string& what) {
  throw FeedError("The feed's reader sent a broken result (" + what + ")");
}

std::uint32_t ReadUint32(const char* bytes) {
  return static_cast<std::uint32_t>(common::ReadLittleEndian(bytes, 4));
}

// A text's state travels as its record kind, so these letters must stay distinct from the record
// constants above.
bool IsTextKind(char kind) { return kind == 'P' || kind == 'T' || kind == 'A' || kind == 'F'; }

}  // namespace

void ItemStreamWriter::Record(char kind, std::string_view payload) {
  // A count of 3, for example, is 'C', then 4 0 0 0, then 3 0 0 0: nine bytes.
  m_out += kind;
  common::AppendLittleEndian(m_out, static_cast<std::uint32_t>(payload.size()), 4);
  m_out += payload;
}

void ItemStreamWriter::Item(const FeedItem& item) {
  // Written even for a text that is absent, because the reader counts to four.
  for (const ItemText* text : item.Texts()) Record(static_cast<char>(text->state), text->text);
  const auto more = item.MoreTexts();
  for (std::size_t slot = 0; slot < more.size(); ++slot) {
    // Left out to save space; the slot byte tells the reader which text a record is, so gaps do no
    // harm.
    if (more[slot]->state == ItemText::State::Absent) continue;
    std::string payload;
    payload += static_cast<char>(slot);
    payload += static_cast<char>(more[slot]->state);
    payload += more[slot]->text;
    Record(MoreTextRecord, payload);
  }
  for (const Enclosure& enclosure : item.enclosures) {
    std::string payload;
    // The url and the type carry their lengths; enclosure.length takes what remains. A url of 20
    // bytes, "audio/mpeg" and "1234" make 4 + 20 + 4 + 10 + 4 = 42 bytes.
    for (const std::string_view part : {enclosure.url, enclosure.type}) {
      common::AppendLittleEndian(payload, static_cast<std::uint32_t>(part.size()), 4);
      payload += part;
    }
    payload += enclosure.length;
    Record(EnclosureRecord, payload);
  }
}

void ItemStreamWriter::ChannelTitle(std::string_view title) {
  Record(ChannelTitleRecord, title.substr(0, MaxChannelTitleBytes));
}

void ItemStreamWriter::Count(std::size_t items) {
  std::string count;
  // Capped at 2097152, since Read refuses a greater count.
  common::AppendLittleEndian(count, std::min(items, MaxItemCount), 4);
  Record(CountRecord, count);
}

void ItemStreamWriter::End(const std::optional<std::string>& failure) {
  if (failure) {
    // Cut to the size Read accepts, so that a long failure text does not itself turn into a broken
    // stream.
    Record(FailureRecord, std::string_view(*failure).substr(0, MaxFailureBytes));
  } else {
    Record(EndRecord, {});
  }
}

std::shared_ptr<const RuvoDocument> ItemStreamReader::Read(std::string_view stream,
                                                           std::shared_ptr<const void> owner) {
  auto document = std::make_shared<RuvoDocument>();
  // Taken first, so the bytes live as long as the document whose texts point into them.
  document->texts = std::move(owner);
  bool counted = false, ended = false;
  std::optional<std::string> loadFailure;
  FeedItem item;
  int textsRead = 0;
  std::size_t textBytes = 0;
  std::size_t at = 0;
  while (at < stream.size()) {
    if (ended) Broken("records after the end");
    // Makes the five header bytes readable, and keeps the subtraction in the later size check from
    // wrapping.
    if (stream.size() - at < RecordHeaderBytes) Broken("cut short");
    const char kind = stream[at];
    const std::size_t size = ReadUint32(stream.data() + at + 1);
    const bool text = IsTextKind(kind);
    // The largest payload for the kind: the 8 are an enclosure's two lengths, and the last case
    // also covers the count, the end and unknown kinds, which are told apart further down.
    const std::size_t largest = text                         ? MaxFieldBytes
                                : kind == MoreTextRecord     ? MaxFieldBytes + MoreTextHeaderBytes
                                : kind == EnclosureRecord    ? MaxFieldBytes + 8
                                : kind == ChannelTitleRecord ? MaxChannelTitleBytes
                                                             : MaxFailureBytes;
    if (size > largest) Broken("a record too large");
    // Compared by subtraction, so a large size cannot overflow a sum with at.
    if (stream.size() - at - RecordHeaderBytes < size) Broken("cut short");
    const std::string_view payload = stream.substr(at + RecordHeaderBytes, size);
    at += RecordHeaderBytes + size;
    if (text) {
      if (counted) Broken("a field after the count");
      // Checked at each text, so the first text past a full listing is refused before it is
      // stored.
      if (document->listed.size() >= static_cast<std::size_t>(MaxHeadlines))
        Broken("more items than a listing holds");
      textBytes += size;
      if (textBytes > MaxLoadTextBytes) Broken("more text than a load holds");
      *item.Texts()[static_cast<std::size_t>(textsRead)] = {static_cast<ItemText::State>(kind),
                                                            payload};
      if (++textsRead == TextsPerItem) {
        // Lists a copy. The next four texts overwrite item in full, and the extra records go to
        // the listed copy, so nothing carries over from one item to the next.
        document->listed.push_back(item);
        textsRead = 0;
      }
    } else if (kind == MoreTextRecord || kind == EnclosureRecord) {
      // Extra records belong to the item completed last, so they may come only between items and
      // after at least one.
      if (counted || textsRead != 0 || document->listed.empty()) Broken("a field outside an item");
      textBytes += size;
      if (textBytes > MaxLoadTextBytes) Broken("more text than a load holds");
      FeedItem& last = document->listed.back();
      if (kind == MoreTextRecord) {
        // The size comes first, because payload[0] and payload[1] are read next. Where char is
        // signed, a negative slot byte converts to a huge number and fails the bound too.
        if (size < MoreTextHeaderBytes ||
            static_cast<std::size_t>(payload[0]) >= FeedItem::MoreTextCount ||
            !IsTextKind(payload[1]))
          Broken("a text of an unknown kind");
        *last.MoreTexts()[static_cast<std::size_t>(payload[0])] = {
            static_cast<ItemText::State>(payload[1]), payload.substr(MoreTextHeaderBytes)};
      } else {
        if (last.enclosures.size() >= MaxEnclosuresPerItem) Broken("too many enclosures");
        std::string_view rest = payload;
        std::array<std::string_view, 2> parts;
        for (std::string_view& part : parts) {
          if (rest.size() < 4) Broken("an enclosure cut short");
          const std::size_t length = ReadUint32(rest.data());
          // The remaining bytes are compared after taking off the length field, so the url or type
          // cannot reach past its own record.
          if (rest.size() - 4 < length) Broken("an enclosure cut short");
          part = rest.substr(4, length);
          rest.remove_prefix(4 + length);
        }
        last.enclosures.push_back({parts[0], parts[1], rest});
      }
    } else if (kind == ChannelTitleRecord) {
      if (counted || document->channelTitle) Broken("a second title of the feed");
      document->channelTitle.emplace(payload);
    } else if (kind == CountRecord) {
      if (counted || size != 4) Broken("a second count");
      if (textsRead != 0) Broken("an item cut short");
      counted = true;
      document->itemCount = ReadUint32(payload.data());
      if (document->itemCount > MaxItemCount) Broken("too many items");
      if (document->listed.size() > document->itemCount) Broken("more items than counted");
    } else if (kind == EndRecord || kind == FailureRecord) {
      if (textsRead != 0) Broken("an item cut short");
      ended = true;
      if (kind == FailureRecord) {
        // After a count the listing stands and carries the failure with it; before one the load as
        // a whole failed and Read throws.
        if (counted) {
          document->listingFailure.emplace(payload);
        } else {
          loadFailure.emplace(payload);
        }
      }
    } else {
      Broken("an unknown record");
    }
  }
  // Comes before the check for a count, which a failed load does not have.
  if (loadFailure) throw FeedError(*loadFailure);
  if (!ended) Broken("cut short");
  if (!counted) Broken("no item count");
  return document;
}

std::shared_ptr<const RuvoDocument> ItemStreamReader::Finish() {
  // The view must be taken from the string on the heap: a short string keeps its characters inside
  // the object, so moving it would leave an earlier view dangling.
  auto stream = std::make_shared<const std::string>(std::move(m_stream));
  // Gives the moved-from string a definite empty state.
  m_stream.clear();
  const std::string_view bytes = *stream;
  return Read(bytes, std::move(stream));
}

}  // namespace feeds
