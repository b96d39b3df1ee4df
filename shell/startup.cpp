// SPDX-License-Identifier: MIT
#include "shell/startup.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QQuickWindow>

#include "buildsettings.h"
#include "common/dialogs.h"
#include "common/isolatedjob.h"
#include "common/programfolder.h"
#include "common/sessionbus.h"
#include "common/textfile.h"
#include "feeds/feedjobs.h"
#include "pages/pagejobs.h"
#include "shell/engineflags.h"
#include "shell/form1.h"
#include "shell/sandboxrule.h"
#include "subscriptions/opml.h"
#include "subscriptions/opmlswitch.h"

namespace shell {

void AllowWebEngineAsRoot() {
  if (PaneWithoutSandbox(::geteuid(), stderr)) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void ExposePagesToAssistiveTechnology() {
  constexpr const char* Variable = "QTWEBENGINE_CHROMIUM_FLAGS";
  const std::string given = qgetenv(Variable).toStdString();
  qputenv(Variable,
          QByteArray::fromStdString(WithEngineFlag(given, "--force-renderer-accessibility")));
}

namespace {

// The system's OpenGL driver (Mesa) keeps compiled shaders under the user's
// cache folder, in this process and in the pane's helper processes, which
// inherit the setting; the program writes no file but its own three.
void KeepDriverCachesOff() {
  qputenv("MESA_SHADER_CACHE_DISABLE", "true");
  qputenv("MESA_GLSL_CACHE_DISABLE", "true");
}

// The home folder in the user's account entry, or "" when there is none.
std::string AccountHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry = {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return {};
  return found->pw_dir;
}

// The folder of the program's files. In the user's data folder it is created
// when missing; should that fail, the load step reports the welcome page it
// then cannot write. Gives nothing when the user has no home folder at all.
std::optional<std::string> ProgramFolder() {
  if (common::ProgramFolderSetting == common::ProgramFolderPlace::BesideExecutable)
    return QCoreApplication::applicationDirPath().toStdString();
  const std::string accountHome = AccountHome();
  std::optional<std::string> folder = common::UserDataProgramFolder(
      std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), accountHome.c_str());
  if (!folder) return std::nullopt;
  try {
    if (const std::string changed = common::MakeProgramFolder(*folder); !changed.empty())
      std::fprintf(stderr, "rezi-duveruv: %s\n", changed.c_str());
  } catch (const common::FolderRefused&) {
    // Another user could read or replace what the program writes there.
    throw;
  } catch (const common::FileError& failure) {
    std::fprintf(stderr, "rezi-duveruv: %s\n", failure.what());
  }
  return folder;
}

}  // namespace

void PrepareProcess() {
  common::KeepSessionBusFromAutolaunching();
  // Feeds and their fields are read in children of a helper forked now,
  // while this process has its only thread.
  common::StartJobHelper(subscriptions::WithOpmlJob(pages::WithPageJobs(feeds::FeedJobs())));
  AllowWebEngineAsRoot();
  ExposePagesToAssistiveTechnology();
  KeepDriverCachesOff();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The pane's renderer would keep compiled shaders under the user's cache
  // folder; the program writes no file but its own three.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  // Without those caches OpenGL would compile its shaders at every start
  // (a fifth of a second with Mesa's software driver); software needs none.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

std::optional<int> RunSubscriptionSwitch(int argc, char** argv) {
  const std::optional<subscriptions::OpmlSwitch> given = subscriptions::ReadOpmlSwitch(argc, argv);
  if (!given) return std::nullopt;
  // No display is needed: the folder's rule wants an application, not a window.
  QCoreApplication core(argc, argv);
  const std::optional<std::string> folder = ProgramFolder();
  if (!folder) {
    std::fputs("rezi-duveruv: no home folder is known; the program keeps its files there.\n",
               stderr);
    return 1;
  }
  return subscriptions::RunOpmlSwitch(*given, *folder, stdout, stderr);
}

int RunProgram(int argc, char** argv) {
  PrepareProcess();
  if (const std::optional<int> status = RunSubscriptionSwitch(argc, argv)) return *status;
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(common::DesktopEntryId));
  common::QtDialogs dialogs;
  std::optional<std::string> folder;
  try {
    folder = ProgramFolder();
  } catch (const common::FolderRefused& refused) {
    const std::string text = std::string(refused.what()) + "; the program keeps no file there";
    std::fprintf(stderr, "rezi-duveruv: %s\n", text.c_str());
    dialogs.ShowMessage(nullptr, QString::fromLatin1(Form1::MessageTitle), common::ErrorText(text),
                        common::MessageIcon::Critical);
    return 1;
  }
  if (!folder) {
    std::fputs(
        "rezi-duveruv: no home folder is known (HOME is unset or relative, and the "
        "account names none); the program keeps its files there.\n",
        stderr);
    return 1;
  }
  Form1 form(dialogs, *folder);
  form.Load();
  form.ShowCentred();
  return app.exec();
}

}  // namespace shell
