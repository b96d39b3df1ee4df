// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include "shell/instancesocket.h"

class QLocalServer;
class QLocalSocket;

namespace shell {

// The running program's side of the one window per user: takes each later
// start's address on the socket its claim listens on, and answers the start
// once the address has been handed on.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // claim: a claim that listens (shell/instancesocket.h).
  explicit SingleInstance(InstanceClaim claim, QObject* parent = nullptr);
  // The socket's file goes with it, unless a later start replaced it.
  ~SingleInstance() override;

  // The longest address a start may send, and how long it may take to send it.
  static constexpr qint64 MaxAddressBytes = 1 << 20;
  static constexpr int SendingBoundMilliseconds = 10000;

 signals:
  // A later start asked for the address (empty when it gave none). The start
  // is answered, and ends, once the receivers have returned.
  void AddressHanded(const QString& address);

 private:
  void TakeStart(QLocalSocket* start);

  InstanceClaim m_claim;
  QLocalServer* m_server;
};

}  // namespace shell
