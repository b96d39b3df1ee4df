// SPDX-License-Identifier: MIT
// rezi-bench-pixels: times a window program to pixels on the X display,
// from outside the program. The display's contents are read every
// millisecond (the whole screen, through shared memory where the server
// has MIT-SHM: under Xvfb, which has no compositor, that is what a user
// would see).
//
//   rezi-bench-pixels startup COMMAND [ARG...]
//     from the spawn to the welcome page painted: the first screen on which
//     the page's heading cell (its colour #DEF5E8) covers at least 1,000
//     pixels.
//   rezi-bench-pixels page COMMAND [ARG...]
//     the same click, then a double click on the list's first row, timed
//     from the double click to the headline page painted: the first screen
//     on which the pane's rectangle holds at least 1,000 pixels of the
//     description cell's colour (#E6FCDC) and 1,000 that differ from what
//     it showed before the double click (the welcome page has the cell too).
//   rezi-bench-pixels click COMMAND [ARG...]
//     waits for the window's "Vorch" label (its link colour) and half a
//     second more for the start-up to settle, clicks the middle of the
//     label with the XTEST extension, and times from the click to the
//     headline list painted: the first screen on which the list's rectangle
//     holds at least 200 dark pixels (the enabled list's text; a disabled
//     list's grey text is lighter). Both places are the main window's, which
//     is found by its size and centred on the screen.
//
// Prints the milliseconds, then ends the program (SIGTERM, then SIGKILL
// after two seconds). The program's own output goes to /dev/null unless
// REZI_BENCH_LOG names a file to append it to. Exit status 0 when measured,
// 1 when the program ended or 60 seconds passed first, 2 on bad arguments.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t WelcomeCellColour = 0xDEF5E8;
constexpr long WelcomeCellPixels = 1000;
// The main window's size in pixels (7530 by 5400 twips at 15 twips a pixel)
// and, inside it, the "Vorch" label and the headline list.
constexpr int WindowWidth = 502, WindowHeight = 360;
constexpr int VorchX = 449 + 18, VorchY = 40 + 7;
constexpr int ListLeft = 119, ListTop = 66, ListWidth = 311, ListHeight = 57;
constexpr long ListTextPixels = 200;
constexpr int PaneLeft = 27, PaneTop = 138, PaneWidth = 447, PaneHeight = 137;
constexpr std::uint32_t DescriptionCellColour = 0xE6FCDC;
constexpr long DescriptionCellPixels = 1000;
constexpr double GiveUpMilliseconds = 60000;

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void SleepUntil(double milliseconds) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(milliseconds / 1e3);
  at.tv_nsec = static_cast<long>((milliseconds - static_cast<double>(at.tv_sec) * 1e3) * 1e6);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

struct ScreenReader {
  Display* display = nullptr;
  Window root = 0;
  int width = 0, height = 0;
  // The whole screen in memory shared with the server, where it has the
  // extension: no copy of the screen through the socket.
  XImage* shared = nullptr;
  XShmSegmentInfo segment{};

  void ShareMemory() {
    if (!XShmQueryExtension(display)) return;
    const int number = DefaultScreen(display);
    shared = XShmCreateImage(display, DefaultVisual(display, number),
                             static_cast<unsigned>(DefaultDepth(display, number)), ZPixmap, nullptr,
                             &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (shared == nullptr) return;
    segment.shmid = shmget(
        IPC_PRIVATE,
        static_cast<std::size_t>(shared->bytes_per_line) * static_cast<std::size_t>(shared->height),
        IPC_CREAT | 0600);
    segment.shmaddr = shared->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    const bool attached =
        segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment) != 0;
    XSync(display, False);
    // Removed now, the segment goes when both sides detach or end.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
      shared->data = nullptr;
      XDestroyImage(shared);
      shared = nullptr;
    }
  }

  // The pixels of the rectangle, row by row.
  std::vector<std::uint32_t> Pixels(int x, int y, int w, int h) const {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    Count(x, y, w, h, [&pixels](std::uint32_t pixel) {
      pixels.push_back(pixel);
      return false;
    });
    return pixels;
  }

  // Counts the pixels of the rectangle that pass the test, in rows.
  template <typename Test>
  long Count(int x, int y, int w, int h, Test test) const {
    XImage* image = nullptr;
    if (shared != nullptr && x == 0 && y == 0 && w == width && h == height) {
      if (!XShmGetImage(display, root, shared, 0, 0, AllPlanes)) return 0;
      image = shared;
    } else {
      image = XGetImage(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                        AllPlanes, ZPixmap);
    }
    if (image == nullptr) return 0;
    long count = 0;
    for (int row = 0; row < h; ++row) {
      if (image->bits_per_pixel == 32) {
        // The common case, read in place: XGetPixel is too slow for a whole
        // screen every millisecond.
        std::uint32_t pixel = 0;
        const char* line = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
        for (int column = 0; column < w; ++column) {
          std::memcpy(&pixel, line + static_cast<std::ptrdiff_t>(column) * 4, 4);
          if (test(pixel & 0xFFFFFF)) ++count;
        }
      } else {
        for (int column = 0; column < w; ++column) {
          if (test(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF)) ++count;
        }
      }
    }
    if (image != shared) XDestroyImage(image);
    return count;
  }
};

pid_t Spawn(char** command) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    const char* log = std::getenv("REZI_BENCH_LOG");
    const int out = log != nullptr ? open(log, O_WRONLY | O_CREAT | O_APPEND, 0644)
                                   : open("/dev/null", O_WRONLY);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execvp(command[0], command);
    std::fprintf(stderr, "rezi-bench-pixels: cannot run %s\n", command[0]);
    _exit(127);
  }
  return child;
}

bool Running(pid_t child) { return waitpid(child, nullptr, WNOHANG) == 0; }

void End(pid_t child) {
  kill(-child, SIGTERM);
  const double until = Now() + 2000;
  while (Now() < until) {
    if (!Running(child)) return;
    SleepUntil(Now() + 5);
  }
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Polls every millisecond until found() holds; the time it held, or a
// negative number when the program ended or the time ran out.
template <typename Found>
double PollUntil(pid_t child, double since, Found found) {
  for (double next = Now();; next += 1) {
    if (found()) return Now();
    if (Now() - since > GiveUpMilliseconds || !Running(child)) return -1;
    SleepUntil(next + 1 > Now() ? next + 1 : Now());
  }
}

using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, int, unsigned long);

int Usage() {
  std::fprintf(stderr, "usage: rezi-bench-pixels startup|click|page COMMAND [ARG...]\n");
  return 2;
}

// The XTEST calls that fake the pointer's moves and clicks, from the library
// loaded at run time; nothing (and a message) where it is missing.
struct FakeInput {
  FakeMotion motion;
  FakeButton button;
};
std::optional<FakeInput> LoadFakeInput() {
  void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
  const auto motion =
      xtest ? reinterpret_cast<FakeMotion>(dlsym(xtest, "XTestFakeMotionEvent")) : nullptr;
  const auto button =
      xtest ? reinterpret_cast<FakeButton>(dlsym(xtest, "XTestFakeButtonEvent")) : nullptr;
  if (motion == nullptr || button == nullptr) {
    std::fprintf(stderr, "rezi-bench-pixels: the XTEST library (libXtst.so.6) is missing\n");
    return std::nullopt;
  }
  return FakeInput{motion, button};
}

// Moves the pointer there and lets the move arrive.
void PointAt(const ScreenReader& screen, const FakeInput& input, int x, int y) {
  input.motion(screen.display, -1, x, y, 0);
  XSync(screen.display, False);
  SleepUntil(Now() + 50);
}

// Presses and releases the left button where the pointer is.
void Press(const ScreenReader& screen, const FakeInput& input) {
  input.button(screen.display, 1, True, 0);
  input.button(screen.display, 1, False, 0);
  XSync(screen.display, False);
}

// Once the window of the child spawned then is up, clicks "Vorch" and gives
// the milliseconds until the headlines paint; -1 when the window or the
// headlines do not come in time.
double TimeClick(const ScreenReader& screen, const FakeInput& input, pid_t child, double spawned) {
  const int left = (screen.width - WindowWidth) / 2, top = (screen.height - WindowHeight) / 2;
  // The window is up when its "Vorch" label (the highlight colour) is.
  const auto ready = [&] {
    return screen.Count(left + VorchX - 18, top + VorchY - 7, 37, 14, [](std::uint32_t pixel) {
      const int red = pixel >> 16, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
      return blue > 0xA0 && red < 0x60 && green < 0xB0;
    }) >= 10;
  };
  const auto listed = [&] {
    return screen.Count(left + ListLeft, top + ListTop, ListWidth, ListHeight,
                        [](std::uint32_t pixel) {
                          return (pixel >> 16) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40 &&
                                 (pixel & 0xFF) < 0x40;
                        }) >= ListTextPixels;
  };
  if (PollUntil(child, spawned, ready) < 0) return -1;
  // Let the start-up settle: the first frames of the pane come and go.
  SleepUntil(Now() + 500);
  PointAt(screen, input, left + VorchX, top + VorchY);
  const double clicked = Now();
  Press(screen, input);
  const double painted = PollUntil(child, clicked, listed);
  return painted >= 0 ? painted - clicked : -1;
}

// After the click, double-clicks the list's first row and gives the
// milliseconds until the headline page paints in the pane; -1 when the list
// or the page does not come in time.
double TimePage(const ScreenReader& screen, const FakeInput& input, pid_t child, double spawned) {
  if (TimeClick(screen, input, child, spawned) < 0) return -1;
  const int left = (screen.width - WindowWidth) / 2, top = (screen.height - WindowHeight) / 2;
  // The list's repaints after the load come and go first.
  SleepUntil(Now() + 300);
  // The welcome page has the same cell: the page is there when the pane
  // shows that colour and differs from what it showed before.
  const std::vector<std::uint32_t> before =
      screen.Pixels(left + PaneLeft, top + PaneTop, PaneWidth, PaneHeight);
  const auto shown = [&] {
    std::size_t at = 0;
    long changed = 0;
    const long cell = screen.Count(left + PaneLeft, top + PaneTop, PaneWidth, PaneHeight,
                                   [&](std::uint32_t pixel) {
                                     if (at < before.size() && before[at] != pixel) ++changed;
                                     ++at;
                                     return pixel == DescriptionCellColour;
                                   });
    return cell >= DescriptionCellPixels && changed >= DescriptionCellPixels;
  };
  PointAt(screen, input, left + ListLeft + 40, top + ListTop + 6);
  Press(screen, input);
  SleepUntil(Now() + 30);
  // A double click is its second press.
  const double clicked = Now();
  Press(screen, input);
  const double painted = PollUntil(child, clicked, shown);
  return painted >= 0 ? painted - clicked : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode != "startup" && mode != "click" && mode != "page") return Usage();
  ScreenReader screen;
  screen.display = XOpenDisplay(nullptr);
  if (screen.display == nullptr) {
    std::fprintf(stderr, "rezi-bench-pixels: no X display (run it under Xvfb)\n");
    return 2;
  }
  screen.root = DefaultRootWindow(screen.display);
  screen.width = DisplayWidth(screen.display, DefaultScreen(screen.display));
  screen.height = DisplayHeight(screen.display, DefaultScreen(screen.display));
  screen.ShareMemory();
  const auto welcome = [&] {
    return screen.Count(0, 0, screen.width, screen.height, [](std::uint32_t pixel) {
      return pixel == WelcomeCellColour;
    }) >= WelcomeCellPixels;
  };

  const double spawned = Now();
  const pid_t child = Spawn(argv + 2);
  if (child < 0) return 1;
  double result = -1;
  if (mode == "startup") {
    const double painted = PollUntil(child, spawned, welcome);
    if (painted >= 0) result = painted - spawned;
  } else {
    const std::optional<FakeInput> input = LoadFakeInput();
    if (!input) {
      End(child);
      return 2;
    }
    result = mode == "click" ? TimeClick(screen, *input, child, spawned)
                             : TimePage(screen, *input, child, spawned);
  }
  End(child);
  XCloseDisplay(screen.display);
  if (result < 0) {
    std::fprintf(stderr, "rezi-bench-pixels: nothing painted before the program ended or %g s\n",
                 GiveUpMilliseconds / 1e3);
    return 1;
  }
  std::printf("%.1f\n", result);
  return 0;
}
