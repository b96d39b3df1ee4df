// SPDX-License-Identifier: MIT
#include "shell/startup.h"

#include <unistd.h>

#include <QApplication>

#include "common/dialogs.h"
#include "common/isolatedjob.h"
#include "common/sessionbus.h"
#include "feeds/feedjobs.h"
#include "shell/form1.h"

namespace shell {

void AllowWebEngineAsRoot() {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

namespace {

// The system's OpenGL driver (Mesa) keeps compiled shaders under the user's
// cache folder, in this process and in the pane's helper processes, which
// inherit the setting; the program writes no file but its own three.
void KeepDriverCachesOff() {
  qputenv("MESA_SHADER_CACHE_DISABLE", "true");
  qputenv("MESA_GLSL_CACHE_DISABLE", "true");
}

}  // namespace

int RunProgram(int argc, char** argv) {
  common::KeepSessionBusFromAutolaunching();
  // Feeds and their fields are read in children of a helper forked now,
  // while this process has its only thread.
  common::StartJobHelper(feeds::FeedJobs());
  AllowWebEngineAsRoot();
  KeepDriverCachesOff();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The pane's renderer would keep compiled shaders under the user's cache
  // folder; the program writes no file but its own three.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  QApplication app(argc, argv);
  common::QtDialogs dialogs;
  Form1 form(dialogs, QCoreApplication::applicationDirPath().toStdString());
  form.Load();
  form.ShowCentred();
  return app.exec();
}

}  // namespace shell
