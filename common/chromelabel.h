// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QString>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace common {

// A label of the windows' chrome: reports presses of any button, pointer
// moves over it and clicks, and keeps its moves from reaching the window. As
// a link or a push button it takes the focus by Tab, and Return, Enter or
// Space on it runs what a click runs.
class ChromeLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ChromeLabel(const QString& name, QWidget* parent);

  // How assistive technology sees the label: as its text, or as a link or a
  // push button whose one press action runs what a click runs.
  enum class Access { Text, Link, Button };
  // An empty name leaves the label named by its caption. A link or a push
  // button takes the focus by Tab (and shows it) but not by a click.
  void ExposeAs(Access access, const QString& name = QString());
  Access access() const { return m_access; }

 signals:
  void pressed(QMouseEvent* event);
  void moved(QMouseEvent* event);
  void released(QMouseEvent* event);
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool m_leftDown = false;
  Access m_access = Access::Text;
};

}  // namespace common
