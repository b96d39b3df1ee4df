// SPDX-License-Identifier: MIT
#include "shell/startup.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>

#include "buildsettings.h"
#include "common/dialogs.h"
#include "common/isolatedjob.h"
#include "common/programfolder.h"
#include "common/sessionbus.h"
#include "common/textfile.h"
#include "feeds/feedjobs.h"
#include "pages/pagejobs.h"
#include "shell/commandline.h"
#include "shell/engineflags.h"
#include "shell/form1.h"
#include "shell/instancesocket.h"
#include "shell/sandboxrule.h"
#include "shell/singleinstance.h"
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
// inherit the setting; the program writes no file but its own.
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

// The folder the program was started in, or "" when it has none.
std::string WorkingFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Hands the address to the program this user already runs, or makes this
// process the one that later starts hand theirs to. Without a socket of its
// own the program runs alone, and says why.
std::optional<InstanceClaim> ClaimWindow(const std::string& address) {
  try {
    const std::string folder = InstanceFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid());
    return ClaimInstance(folder + "/" + InstanceSocketName, address);
  } catch (const InstanceError& failure) {
    std::fprintf(stderr, "rezi-duveruv: %s; a later start opens a window of its own\n",
                 failure.what());
    return std::nullopt;
  }
}

}  // namespace

void OpenMainWindow(Form1& form, const QString& address) {
  form.Load();
  form.ShowCentred();
  if (!address.isEmpty())
    QTimer::singleShot(0, &form, [&form, address] { form.ReadRuvo(address); });
}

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
  // folder; the program writes no file but its own.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  // Without those caches OpenGL would compile its shaders at every start
  // (a fifth of a second with Mesa's software driver); software needs none.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

int RunSubscriptionSwitch(const subscriptions::OpmlSwitch& given, char** argv) {
  // No display is needed: the folder's rule wants an application, not a window.
  int coreArguments = 1;
  QCoreApplication core(coreArguments, argv);
  const std::optional<std::string> folder = ProgramFolder();
  if (!folder) {
    std::fputs("rezi-duveruv: no home folder is known; the program keeps its files there.\n",
               stderr);
    return 1;
  }
  return subscriptions::RunOpmlSwitch(given, *folder, stdout, stderr);
}

int RunProgram(int argc, char** argv) {
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), WorkingFolder());
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Refuse:
      std::fprintf(stderr, "%s\n", line.refusal.c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  if (line.importOpml || line.exportOpml) {
    // The OPML file is read in a job of the helper, as a feed is.
    PrepareProcess();
    using Kind = subscriptions::OpmlSwitch::Kind;
    return RunSubscriptionSwitch(line.importOpml
                                     ? subscriptions::OpmlSwitch{Kind::Import, *line.importOpml}
                                     : subscriptions::OpmlSwitch{Kind::Export, *line.exportOpml},
                                 argv);
  }
  // Qt would abort, with advice meant for its developers.
  if (DisplayMissing(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                     std::getenv("WAYLAND_DISPLAY"))) {
    std::fputs(NoDisplayText, stderr);
    return 1;
  }
  PrepareProcess();
  std::optional<InstanceClaim> claim = ClaimWindow(line.address);
  if (claim && claim->handedOver) return 0;
  // The arguments are the program's own: Qt reads none of them.
  int qtArguments = 1;
  QApplication app(qtArguments, argv);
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
    if (claim) ReleaseInstance(*claim);
    return 1;
  }
  if (!folder) {
    std::fputs(
        "rezi-duveruv: no home folder is known (HOME is unset or relative, and the "
        "account names none); the program keeps its files there.\n",
        stderr);
    if (claim) ReleaseInstance(*claim);
    return 1;
  }
  Form1 form(dialogs, *folder);
  if (claim) {
    auto* instance = new SingleInstance(std::move(*claim), &form);
    QObject::connect(instance, &SingleInstance::AddressHanded, &form, &Form1::ReadRuvo);
  }
  OpenMainWindow(form, QString::fromStdString(line.address));
  return app.exec();
}

}  // namespace shell
