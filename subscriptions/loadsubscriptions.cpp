// SPDX-License-Identifier: MIT
#include "subscriptions/loadsubscriptions.h"

#include <exception>
#include <string>

#include "common/dialogs.h"
#include "common/textfile.h"
#include "subscriptions/subscriptionfile.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {

void LoadSubscriptions(SubscriptionList& list, common::Dialogs& dialogs, QWidget* parent,
                       std::string_view programFolder) {
  list.RemoveAll();
  std::string text;
  try {
    text = ReadSubscriptionFile(programFolder);
  } catch (const common::FileMissing&) {
    // Every first run has no file yet: nothing subscribed, nothing wrong.
    return;
  } catch (const std::exception&) {
    dialogs.ShowMessage(parent, SubscriptionWindowTitle, QStringLiteral("Corrupted Ruvo Data"),
                        common::MessageIcon::Exclamation);
    return;
  }
  for (const SubscriptionRecord& record : ParseSubscriptions(text)) {
    try {
      list.Append(QString::fromStdString(ComposeListEntry(record)));
    } catch (const std::exception&) {
      // One entry the list refused does not keep the others out.
    }
  }
}

}  // namespace subscriptions
