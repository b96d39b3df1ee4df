// SPDX-License-Identifier: MIT
#include "shell/module1.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "shell/handleraddress.h"

namespace Module1 {

int OpenUrl(const std::string& file, const std::optional<std::string>& /*parameters*/,
            int /*showCommand*/) {
  const QUrl url(QString::fromStdString(shell::HandlerAddress(file)), QUrl::TolerantMode);
  if (!url.isValid()) return 2;                     // the shell's "file not found"
  return QDesktopServices::openUrl(url) ? 42 : 31;  // 31: no association
}

}  // namespace Module1
