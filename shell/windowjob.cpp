// SPDX-License-Identifier: MIT
#include "shell/windowjob.h"

#include <utility>

namespace shell {

// Runs the work on its own thread, stores what it throws, and queues a call that joins the thread
// before emitting finished, so the failure is settled when receivers read it.
WindowJob::WindowJob(Work work, QObject* parent) : QObject(parent) {
  m_thread = std::thread([this, work = std::move(work)] {
    try {
      work(m_stop);
    } catch (...) {
      m_failure = std::current_exception();
    }
    // Posted to this object: its destruction discards the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_thread.join();
          emit finished();
        },
        Qt::QueuedConnection);
  });
}

WindowJob::~WindowJob() {
  // Already joined once the queued call has run.
  if (!m_thread.joinable()) return;
  m_stop.Stop();
  m_thread.join();
}

void WindowJob::Stop() { m_stop.Stop(); }

bool WindowJob::Stopped() const { return m_stop.Stopped(); }

}  // namespace shell
