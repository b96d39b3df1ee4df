// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>
#include <thread>

#include <QObject>

#include "common/isolatedjob.h"

namespace shell {

// A window's work on a thread of its own, so that the window's thread goes
// on with its own events; finished reaches the thread that made the job once
// the work has returned or thrown. Destroying the job stops the work and
// waits for its thread, and nothing arrives after.
class WindowJob : public QObject {
  Q_OBJECT
 public:
  // The work gets the stop of the helper's jobs it runs.
  using Work = std::function<void(common::JobStop&)>;

  explicit WindowJob(Work work, QObject* parent = nullptr);
  ~WindowJob() override;
  WindowJob(const WindowJob&) = delete;
  WindowJob& operator=(const WindowJob&) = delete;

  // Makes the work return soon; finished still follows.
  void Stop();
  bool Stopped() const;
  // What the work threw, or null; read it once finished has arrived.
  std::exception_ptr Failure() const { return m_failure; }

 signals:
  void finished();

 private:
  common::JobStop m_stop;
  std::exception_ptr m_failure;
  std::thread m_thread;
};

}  // namespace shell
