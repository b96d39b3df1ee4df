// SPDX-License-Identifier: MIT
#include "shell/loadwithoutfreezing.h"

#include <exception>
#include <thread>

#include <QEventLoop>
#include <QLabel>
#include <QListWidget>

#include "common/widgets.h"
#include "shell/form1.h"

namespace shell {

void RunWithoutFreezing(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

IdleOnExit::~IdleOnExit() {
  m_form.unsetCursor();
  m_form.lblStBar->setText(QString());
  m_form.Label6->setEnabled(true);
  m_form.lstRuvoHeads->setEnabled(true);
}

}  // namespace shell
