// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include <QString>

#include "common/dialogs.h"

class QLabel;
class QListWidget;
class QWebEngineView;
class QWidget;

namespace bench {

// Sets up the process for windows without a display, before QApplication:
// the offscreen platform, Qt Quick's software renderer, WebEngine without
// the GPU, and without its sandbox only when running as root. Variables
// already set are left alone.
void PrepareOffscreenQt();

// Dialogs that keep the last message instead of showing it; a benchmark
// never waits on a modal box.
class QuietDialogs final : public common::Dialogs {
 public:
  void ShowMessage(QWidget*, const QString&, const QString& text, common::MessageIcon) override {
    lastMessage = text;
  }
  QString AskText(QWidget*, const QString&, const QString&) override { return {}; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  QString lastMessage;
};

// The one argument of a start-up timing program, with the process set up
// by PrepareOffscreenQt; null, after the usage line on stderr, where the
// program was given another number of arguments. Usage is "NAME ARGUMENT".
const char* StartupArgument(int argc, char** argv, const char* usage);

// The main window's frame for the timings to pixels: the window frameless,
// of the main window's size and white, the list box and the "Vorch" label in
// their places with the main window's fonts and the label's link colour.
void PlaceLikeMainWindow(QWidget& window, QListWidget& list, QLabel& vorch);

// Shows the window centred on the primary screen, as the main window starts.
void ShowCentred(QWidget& window);

// Before QApplication, for a bare web view: the contexts shared, and the
// sandbox off only when running as root.
void PrepareBareWebView();

// A shown list box of the headline list's size and font, one height for every row.
std::unique_ptr<QListWidget> MakeReferenceList();

// The floor with a list: clears the list, fetches and lists the feed with
// the floor's code, titles collected into a QStringList and added at once,
// pending events processed and the list painted. Keeps the document in
// document, as a reader keeps its own until the next load.
int FloorFillAndPaint(QListWidget& list, const std::string& url, std::shared_ptr<void>& document);

// The same with the streaming floor: every item's four fields kept, the
// titles listed; keeps the items in document.
int SaxFillAndPaint(QListWidget& list, const std::string& url, std::shared_ptr<void>& document);

// Runs the event loop until the view has finished loading its page, at most
// the given time; false when it did not finish.
bool WaitForLoadFinished(QWebEngineView& view, int timeoutMilliseconds = 60000);

// Once the view has finished loading: repaints painted, prints "painted ok"
// (or "painted failed") and quits the application, for the start-up timings.
void QuitWhenLoadedAndPainted(QWebEngineView& view, QWidget& painted);

}  // namespace bench
