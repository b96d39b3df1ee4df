// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "subscriptions/opmlswitch.h"

namespace shell {

class Form1;

// Starts the job helper, creates the main window, runs its load step, shows it and runs the event
// loop until the window is closed. Gives the program's exit status.
int RunProgram(int argc, char** argv);

// Runs --import-opml FILE or --export-opml FILE without a window or a
// display; gives the exit status. argv[0] is the program's name. After
// PrepareProcess.
int RunSubscriptionSwitch(const subscriptions::OpmlSwitch& given, char** argv);

// The load step, the window shown centred, and then, once the window is on
// the screen, the address given at start read (none when empty).
void OpenMainWindow(Form1& form, const QString& address);

// What the program sets up before its QApplication: the job helper forked
// while the process has one thread, the web engine's settings, and the
// pane composed without OpenGL. Called once.
void PrepareProcess();

// Switches the pane's sandbox off when this process runs as root, and says so
// on standard error; other users keep it.
void AllowWebEngineAsRoot();

// The pane's pages reach assistive technology only with the engine's
// renderer accessibility on: adds its flag to the engine flags this process
// was given (keeping those). Runs before the first web view.
void ExposePagesToAssistiveTechnology();

}  // namespace shell
