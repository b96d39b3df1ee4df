// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include <QString>

#include "buildsettings.h"

class QWidget;

namespace common {
class Dialogs;
}

namespace subscriptions {

// The title of every message box and prompt of the subscription window.
inline const QString SubscriptionWindowTitle =
    QStringLiteral("Rezi Duveruv ver " REZI_VERSION_TEXT);

// The two operations of the subscription list that a reload needs.
class SubscriptionList {
 public:
  virtual ~SubscriptionList() = default;
  virtual void RemoveAll() = 0;
  // Adds the entry at the end; may throw, and the entry is then skipped.
  virtual void Append(const QString& entry) = 0;
};

// Replaces the list's entries by one per record of feeds.dat, in file order.
// A missing or empty file gives an empty list without a message; a file that
// cannot be read gives an empty list and "Corrupted Ruvo Data". No file
// failure reaches the caller.
void LoadSubscriptions(SubscriptionList& list, common::Dialogs& dialogs, QWidget* parent,
                       std::string_view programFolder);

}  // namespace subscriptions
