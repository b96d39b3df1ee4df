// SPDX-License-Identifier: MIT
#include "feeds/itemstream.h"

#include <algorithm>
#include <utility>

#include "common/littleendian.h"

namespace feeds {
namespace {

constexpr char CountRecord = 'C';
constexpr char EndRecord = 'E';
constexpr char FailureRecord = 'X';
constexpr std::size_t RecordHeaderBytes = 5;
constexpr std::size_t MaxFailureBytes = std::size_t{64} << 10;
// More items than the parser's node bound lets a document have.
constexpr std::size_t MaxItemCount = std::size_t{1} << 21;

[[noreturn]] void Broken(const std::string& what) {
  throw FeedError("The feed's reader sent a broken result (" + what + ")");
}

std::uint32_t ReadUint32(const char* bytes) {
  return static_cast<std::uint32_t>(common::ReadLittleEndian(bytes, 4));
}

}  // namespace

void ItemStreamWriter::Record(char kind, std::string_view payload) {
  m_out += kind;
  common::AppendLittleEndian(m_out, static_cast<std::uint32_t>(payload.size()), 4);
  m_out += payload;
}

void ItemStreamWriter::Count(std::size_t items) {
  std::string count;
  common::AppendLittleEndian(count, std::min(items, MaxItemCount), 4);
  Record(CountRecord, count);
}

void ItemStreamWriter::Item(const ItemTexts& item) {
  for (const FieldText& field : item.fields) Record(static_cast<char>(field.state), field.text);
}

void ItemStreamWriter::End(const std::optional<std::string>& failure) {
  if (failure) {
    Record(FailureRecord, std::string_view(*failure).substr(0, MaxFailureBytes));
  } else {
    Record(EndRecord, {});
  }
}

ItemStreamReader::ItemStreamReader() : m_document(std::make_shared<RuvoDocument>()) {}

void ItemStreamReader::Feed(std::string_view piece) {
  m_pending.append(piece);
  while (TakeRecord()) {
  }
  // Keep the unread tail only; a large field arrives in many pieces.
  if (m_offset > 0 && m_offset * 2 >= m_pending.size()) {
    m_pending.erase(0, m_offset);
    m_offset = 0;
  }
}

bool ItemStreamReader::TakeRecord() {
  if (m_pending.size() - m_offset < RecordHeaderBytes) return false;
  const char kind = m_pending[m_offset];
  const std::size_t size = ReadUint32(m_pending.data() + m_offset + 1);
  const bool field = kind == 'P' || kind == 'T' || kind == 'A' || kind == 'F';
  if (m_ended) Broken("records after the end");
  if (size > (field ? MaxFieldBytes : MaxFailureBytes)) Broken("a record too large");
  if (m_pending.size() - m_offset - RecordHeaderBytes < size) return false;
  const std::string_view payload(m_pending.data() + m_offset + RecordHeaderBytes, size);
  m_offset += RecordHeaderBytes + size;
  if (kind == CountRecord) {
    if (m_counted || size != 4) Broken("a second count");
    if (m_fieldsRead != 0) Broken("an item cut short");
    m_counted = true;
    m_document->itemCount = ReadUint32(payload.data());
    if (m_document->itemCount > MaxItemCount) Broken("too many items");
    if (m_document->listed.size() > m_document->itemCount) Broken("more items than counted");
  } else if (field) {
    if (m_counted) Broken("a field after the count");
    if (m_document->listed.size() >= static_cast<std::size_t>(MaxHeadlines))
      Broken("more items than a listing holds");
    m_textBytes += size;
    if (m_textBytes > MaxLoadTextBytes) Broken("more text than a load holds");
    FieldText& text = m_item.fields[static_cast<std::size_t>(m_fieldsRead)];
    text.state = static_cast<FieldText::State>(kind);
    text.text.assign(payload);
    if (++m_fieldsRead == ItemTexts::FieldCount) {
      m_document->listed.push_back(std::move(m_item));
      m_item = {};
      m_fieldsRead = 0;
    }
  } else if (kind == EndRecord || kind == FailureRecord) {
    if (m_fieldsRead != 0) Broken("an item cut short");
    m_ended = true;
    if (kind == FailureRecord) {
      if (m_counted) {
        m_document->listingFailure.emplace(payload);
      } else {
        m_loadFailure.emplace(payload);
      }
    }
  } else {
    Broken("an unknown record");
  }
  return true;
}

std::shared_ptr<const RuvoDocument> ItemStreamReader::Finish() {
  if (m_loadFailure) throw FeedError(*m_loadFailure);
  if (!m_ended || m_offset != m_pending.size()) Broken("cut short");
  if (!m_counted) Broken("no item count");
  return std::move(m_document);
}

}  // namespace feeds
