// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptionchanges.h"

#include <vector>

#include <QSaveFile>

#include "common/textfile.h"
#include "subscriptions/subscriptionedit.h"
#include "subscriptions/subscriptionfile.h"

namespace subscriptions {
// Changes feeds.dat and writes OPML files, each new text being complete in memory before the disk
// is touched. Removing and renaming share one path: read the text, find the record, edit, save
// whole. The RecordPlace holds byte offsets, so it must be used on the very text it was found in.
void SaveFileWhole(const std::string& path, std::string_view bytes) {
  QSaveFile file(QString::fromStdString(path));
  const auto fail = [&path, &file](const char* step) {
    throw common::FileError("Cannot " + std::string(step) + " " + path + ": " +
                            file.errorString().toStdString() + "; the file is as it was");
  };
  if (!file.open(QIODevice::WriteOnly)) fail("write");
  qint64 written = 0;
  // A write may take fewer bytes than offered, so the loop goes on from the count taken; a step of
  // 0 counts as failure, or it would never end.
  while (written < static_cast<qint64>(bytes.size())) {
    const qint64 step =
        file.write(bytes.data() + written, static_cast<qint64>(bytes.size()) - written);
    if (step <= 0) {
      file.cancelWriting();
      fail("write");
    }
    written += step;
  }
  // Until commit succeeds the new bytes stand only in the temporary file, which QSaveFile discards
  // when destroyed.
  if (!file.commit()) fail("write");
}

void RemoveSubscriptionRecord(std::string_view programFolder, std::size_t position,
                              const SubscriptionRecord& expected) {
  const std::string text = ReadSubscriptionFile(programFolder);
  const RecordPlace place = FindRecord(text, position, expected);
  SaveFileWhole(SubscriptionFilePath(programFolder), WithoutRecord(text, place));
}

void RenameSubscriptionRecord(std::string_view programFolder, std::size_t position,
                              const SubscriptionRecord& expected, std::string_view label) {
  const std::string text = ReadSubscriptionFile(programFolder);
  const RecordPlace place = FindRecord(text, position, expected);
  SaveFileWhole(SubscriptionFilePath(programFolder), WithRecordRenamed(text, place, label));
}

ImportPlan ImportOpmlFile(std::string_view programFolder, const std::string& opmlPath) {
  const std::vector<OpmlOutline> outlines = LoadOpmlFile(opmlPath);
  // The append comes last, so a failure in loading or planning leaves feeds.dat untouched.
  ImportPlan plan = PlanImport(outlines, SubscribedRecords(programFolder));
  AppendSubscriptionRecords(programFolder, plan.added);
  return plan;
}

std::size_t ExportOpmlFile(std::string_view programFolder, const std::string& opmlPath) {
  const std::vector<SubscriptionRecord> records = SubscribedRecords(programFolder);
  const std::string document = OpmlDocument(records);
  SaveFileWhole(opmlPath, document);
  std::size_t count = 0;
  // Counts what was written, since a record without a URL gets no outline and records.size() could
  // be too high; escaped labels cannot add a match.
  for (std::size_t at = document.find("<outline "); at != std::string::npos;
       at = document.find("<outline ", at + 1))
    ++count;
  return count;
}

}  // namespace subscriptions
