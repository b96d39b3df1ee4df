// SPDX-License-Identifier: MIT
#include "shell/singleinstance.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace shell {

// Listens on a copy of the claim's descriptor and passes each waiting connection to TakeStart,
// which reads one zero-terminated address, emits it and only then answers. The claim itself is
// kept until destruction, where it is released.
SingleInstance::SingleInstance(InstanceClaim claim, QObject* parent)
    : QObject(parent), m_claim(std::move(claim)), m_server(new QLocalServer(this)) {
  // The server takes the descriptor and closes it at its end.
  const int descriptor = ::fcntl(m_claim.listener.get(), F_DUPFD_CLOEXEC, 0);
  m_claim.listener.Close();
  if (descriptor >= 0 && !m_server->listen(descriptor)) ::close(descriptor);
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* start = m_server->nextPendingConnection()) TakeStart(start);
  });
}

SingleInstance::~SingleInstance() { ReleaseInstance(m_claim); }

void SingleInstance::TakeStart(QLocalSocket* start) {
  // A start that stalls or floods is dropped; it then opens its own window.
  auto* bound = new QTimer(start);
  bound->setSingleShot(true);
  connect(bound, &QTimer::timeout, start, &QLocalSocket::abort);
  bound->start(SendingBoundMilliseconds);
  connect(start, &QLocalSocket::disconnected, start, &QObject::deleteLater);
  connect(start, &QLocalSocket::readyRead, this, [this, start, bound] {
    if (!bound->isActive()) return;
    // Peeking leaves the bytes in the socket, so each readyRead sees the address from its
    // beginning. The extra byte leaves room for the terminator after an address of exactly
    // MaxAddressBytes.
    const QByteArray received = start->peek(MaxAddressBytes + 1);
    const qsizetype end = received.indexOf('\0');
    if (end < 0) {
      if (received.size() > MaxAddressBytes) start->abort();
      return;
    }
    // A stopped timer also marks the start as served: later readyRead signals return at the check
    // above.
    bound->stop();
    start->readAll();
    emit AddressHanded(QString::fromUtf8(received.left(end)));
    start->write(QByteArray(1, AddressTaken));
    start->disconnectFromServer();
  });
}

}  // namespace shell
