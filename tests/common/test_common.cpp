// SPDX-License-Identifier: MIT
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/filedescriptor.h"
#include "common/littleendian.h"
#include "common/programfolder.h"
#include "common/sessionbus.h"
#include "common/text.h"
#include "common/textfile.h"
#include "tests/support/sizelimit.h"
#include "tests/support/testfolder.h"

namespace {

// Checks the shared helpers for the program's folder, the session bus address, text, little-endian
// numbers and text files. Pure functions are run over tables of cases, with the input streamed
// into the message so that a failing row can be told apart. The file and folder tests work on real
// files, links, pipes and sockets in a temporary folder that they remove at the end. The umask
// belongs to the whole process, so a test that sets it puts it back before its first check, which
// could otherwise return early and leave it changed.
TEST(ProgramFolder, joinsWithOneSlash) {
  struct Case {
    const char* folder;
    const char* path;
  };
  // A slash is added where the folder does not end in one, so "/" gives "/ruvo.htm" and not
  // "//ruvo.htm".
  const Case cases[] = {
      {"/opt/rezi", "/opt/rezi/ruvo.htm"},
      {"/", "/ruvo.htm"},
      {"/opt/rezi//", "/opt/rezi//ruvo.htm"},  // only the last character is tested
      {"C:\\Rezi", "C:\\Rezi/ruvo.htm"},       // a backslash is part of a name
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::ProgramFilePath(c.folder, "ruvo.htm"), c.path) << c.folder;
}

// The first absolute path wins, in the order xdgDataHome, home, accountHome. The first gets just
// the program's name appended, the other two get .local/share before it. With "home/u" as home and
// "/home/a" as accountHome, the relative home is passed over and the result lies under /home/a. No
// absolute path at all gives nullopt.
TEST(ProgramFolder, userDataFolderFollowsTheXdgRule) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* accountHome;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/home/a", "/data/rezi-duveruv"},
      {"/data/", "/home/u", "/home/a", "/data/rezi-duveruv"},
      {"/", "/home/u", "/home/a", "/rezi-duveruv"},
      {nullptr, "/home/u", "/home/a", "/home/u/.local/share/rezi-duveruv"},
      {"", "/home/u", "/home/a", "/home/u/.local/share/rezi-duveruv"},      // empty: unset
      {"data", "/home/u", "/home/a", "/home/u/.local/share/rezi-duveruv"},  // relative: unset
      {"./x", "/home/u/", nullptr, "/home/u/.local/share/rezi-duveruv"},
      {nullptr, nullptr, "/home/a", "/home/a/.local/share/rezi-duveruv"},
      {nullptr, "", "/home/a", "/home/a/.local/share/rezi-duveruv"},
      {nullptr, "home/u", "/home/a", "/home/a/.local/share/rezi-duveruv"},
      {nullptr, nullptr, nullptr, std::nullopt},
      {"rel", "", "", std::nullopt},
      {nullptr, "u", "a", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::UserDataProgramFolder(c.xdgDataHome, c.home, c.accountHome), c.folder)
        << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(ProgramFolder, makesTheFolderWithItsParentsAndKeepsAnExistingOne) {
  namespace fs = std::filesystem;
  const fs::path root = testsupport::FreshTestFolder("rezi-programfolder");
  // A fixed umask makes the parents' mode predictable whatever the caller's shell has set: 0777
  // without 022 is 0755.
  const mode_t oldMask = ::umask(022);
  const std::string folder = (root / "home/.local/share/rezi-duveruv").string();
  common::MakeProgramFolder(folder);
  ::umask(oldMask);
  struct stat info = {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits. The last
  // folder has to be 0700 although its parents, made in the same call, are 0755.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((root / "home/.local").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  // A folder that exists keeps what it holds, and becomes the user's alone;
  // the change is said in one line.
  ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
  common::WriteTextFile(folder + "/feeds.dat", "kept");
  // The path goes in with a slash at its end, and the message names it without one.
  EXPECT_EQ(common::MakeProgramFolder(folder + "/"),
            "made the folder " + folder + " readable by you alone (its mode was 0750)");
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(common::ReadTextFile(folder + "/feeds.dat"), "kept");
  // The mode is already 0700, so there is no change to tell and the result is empty.
  EXPECT_EQ(common::MakeProgramFolder(folder), "");
  fs::remove_all(root);
}

// A folder others could fill with links, or read, is not the program's.
TEST(ProgramFolder, refusesALinkAndAnotherUsersFolder) {
  namespace fs = std::filesystem;
  const fs::path root = testsupport::FreshTestFolder("rezi-programfolder");
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "linked");
  // The link leads to a folder this very user has just made, so it is being a link that gets it
  // refused, not its target.
  EXPECT_THROW(common::MakeProgramFolder((root / "linked").string()), common::FolderRefused);
  if (::geteuid() == 0) {
    // Only root can give a folder away; other runs check the link alone.
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    EXPECT_THROW(common::MakeProgramFolder(shared.string()), common::FolderRefused);
    // A refusal must come before any change: had the mode been tightened first, it would read 0700
    // here.
    struct stat info = {};
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0777u);
  }
  fs::remove_all(root);
}

// Reading a file of the program's never waits on a pipe or reads a device
// without end, and stops at its bound.
TEST(TextFile, readsOnlyARegularFileWithinItsBound) {
  namespace fs = std::filesystem;
  const fs::path root = testsupport::FreshTestFolder("rezi-textfile");
  const std::string fifo = (root / "fifo.dat").string();
  // Nobody opens the other end, so a plain blocking open for reading would hang the test here
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This device never reaches an end of file. The expected message is the one about the file's
  // type, not its size, so the type has to be tested before the bytes are counted.
  fs::create_symlink("/dev/zero", root / "zero.dat");
  const std::string big = (root / "big.dat").string();
  // 20 MiB is 4 MiB more than ReadTextFile accepts when it is given no bound.
  common::WriteTextFile(big, std::string((std::size_t{20} << 20), 'x'));
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {fifo, "it is not a regular file"},
      {(root / "zero.dat").string(), "it is not a regular file"},
      {big, "it is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    try {
      common::ReadTextFile(c.path);
      // ADD_FAILURE lets the loop go on to the other files and the test reach its clean-up; FAIL
      // would return at once.
      ADD_FAILURE() << "read " << c.path;
    } catch (const common::FileError& failure) {
      EXPECT_EQ(failure.what(), "cannot read " + c.path + ": " + c.says);
    }
  }
  // Appending must refuse the pipe as well, since opening it for writing could wait for a reader.
  EXPECT_THROW(common::AppendTextFile(fifo, "x"), common::FileError);
  // A page written where a link stands replaces the link, not what it names.
  const std::string victim = (root / "bashrc").string();
  common::WriteTextFile(victim, "mine");
  fs::create_symlink(victim, root / "welcome.htm");
  common::WriteTextFile((root / "welcome.htm").string(), "page");
  EXPECT_EQ(common::ReadTextFile(victim), "mine");
  EXPECT_FALSE(fs::is_symlink(root / "welcome.htm"));
  EXPECT_EQ(common::ReadTextFile((root / "welcome.htm").string()), "page");
  // A bound given by the caller replaces the 16 MiB, and it is inclusive: a file of exactly 20 MiB
  // passes a bound of 20 MiB.
  EXPECT_EQ(common::ReadTextFile(big, std::size_t{20} << 20).size(), std::size_t{20} << 20);
  fs::remove_all(root);
}

TEST(ProgramFolder, reportsAFileInTheWayOfTheFolder) {
  namespace fs = std::filesystem;
  const fs::path root = testsupport::FreshTestFolder("rezi-programfolder");
  common::WriteTextFile((root / "share").string(), "");
  // The plain file "share" is first the folder asked for and then a parent of it, so both the last
  // step and an earlier one meet the obstacle.
  for (const fs::path& folder : {root / "share", root / "share/rezi-duveruv"}) {
    try {
      common::MakeProgramFolder(folder.string());
      ADD_FAILURE() << "no failure for " << folder;
    } catch (const common::FileError& failure) {
      // Naming either the file in the way or the longer path below it satisfies this, as the
      // longer path contains the shorter.
      EXPECT_NE(std::string(failure.what()).find((root / "share").string()), std::string::npos)
          << failure.what();
    }
  }
  fs::remove_all(root);
}

TEST(SessionBus, anAddressThatConnectsNowhereOnlyWhereTheLibraryWouldAutolaunch) {
  const std::filesystem::path withSocket = testsupport::FreshTestFolder("bus");
  const std::filesystem::path withFile = withSocket / "file";
  std::filesystem::create_directory(withFile);
  // A plain file with the socket's name shows that the name existing is not enough.
  std::ofstream(withFile / "bus") << "not a socket";
  const std::string socketPath = (withSocket / "bus").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must be strictly below the array's size: copy writes no terminating zero, so the
  // last one comes from the zeroed struct.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  const common::FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM, 0));
  // Binding alone creates the socket file. Nothing calls listen, so the rows below that count on
  // this socket depend on the file being a socket and not on a connection succeeding.
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);

  struct Case {
    const char* named;
    std::string runtimeFolder;
    std::optional<std::string> instead;
  };
  // nullopt means that no other address is needed. That holds when an address is named, even if
  // the runtime folder has no socket, and when the folder has a socket called "bus". With neither,
  // the answer is "disabled:". An empty name counts as unset.
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", "", std::nullopt},
      {"unix:path=/run/user/1000/bus", withFile.string(), std::nullopt},
      {nullptr, withSocket.string(), std::nullopt},
      {"", withSocket.string(), std::nullopt},
      {nullptr, "", "disabled:"},
      {"", withFile.string(), "disabled:"},
      {nullptr, (withSocket / "missing").string(), "disabled:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::SessionBusAddressAgainstAutolaunch(
                  c.named, c.runtimeFolder.empty() ? nullptr : c.runtimeFolder.c_str()),
              c.instead)
        << (c.named ? c.named : "(unset)") << " " << c.runtimeFolder;
  }
  std::filesystem::remove_all(withSocket);
}

TEST(Text, trimsBlanksOnly) {
  EXPECT_EQ(common::Trimmed("  a b  "), "a b");
  // A tab is not a blank here, and it also shields the spaces on its inner side.
  EXPECT_EQ(common::Trimmed("\t a \t"), "\t a \t");
  EXPECT_EQ(common::Trimmed("   "), "");
  EXPECT_EQ(common::Trimmed(""), "");
}

TEST(Text, splitsEmptyTextIntoNoFields) {
  EXPECT_TRUE(common::SplitText("", ":::::").empty());
  using V = std::vector<std::string_view>;
  EXPECT_EQ(common::SplitText(":::::", ":::::"), (V{"", ""}));
  // Of six colons the first five make the separator, and the sixth starts the next field.
  EXPECT_EQ(common::SplitText("a::::::b", ":::::"), (V{"a", ":b"}));
  EXPECT_EQ(common::SplitText("a:::::b:::::c", ":::::"), (V{"a", "b", "c"}));
  EXPECT_EQ(common::SplitText("abc", ":::::"), (V{"abc"}));
}

// A text that is not UTF-8 is converted byte by byte: 0x80 becomes U+20AC, written E2 82 AC, and
// 0xE9 becomes U+00E9, written C3 A9. Bytes the code page leaves open keep their number, so 0x81
// becomes U+0081, written C2 81.
TEST(Text, validUtf8IsKeptAndOtherBytesReadAsWindows1252) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "plain ASCII"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB0", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB0"},
      {"Caf\xE9", "Caf\xC3\xA9"},
      // Every byte of 0x80-0x9F that the code page assigns, and one it leaves open.
      {"\x80\x82\x85\x8A\x8C\x8E\x91\x92\x93\x94\x96\x97\x99\x9A\x9C\x9E\x9F",
       "\u20AC\u201A\u2026\u0160\u0152\u017D\u2018\u2019\u201C\u201D\u2013\u2014\u2122"
       "\u0161\u0153\u017E\u0178"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // One bad sequence makes the whole text cp1252, its UTF-8-looking bytes too.
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
      // Overlong forms, a surrogate, past U+10FFFF and a cut sequence are not UTF-8.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::Utf8OrWindows1252(c.bytes), c.text) << c.bytes;
    // Valid text comes back unchanged. Invalid text has at least one byte above 0x7F, which grows
    // to two or three bytes, so equality of the two columns tells whether the input was valid.
    EXPECT_EQ(common::IsValidUtf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
  // U+10FFFF, the last code point, and U+FFFF, a noncharacter, are both well formed.
  EXPECT_TRUE(common::IsValidUtf8("\xF4\x8F\xBF\xBF\xEF\xBF\xBF"));
}

// The length is that of the first sequence alone, so "ab" gives 1 and not 2. Zero means that no
// well-formed sequence starts the text, which includes empty text; a caller that steps forward by
// the result must handle zero or it will not advance.
TEST(Text, utf8SequenceLengthTakesWellFormedSequencesOnly) {
  struct Case {
    std::string_view text;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"ab", 1},
      {"\x7F", 1},
      {"\xC3\xA9x", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x93\xB0", 4},
      {"\xF4\x8F\xBF\xBF", 4},
      {"\x80", 0},              // a continuation byte first
      {"\xC0\xAF", 0},          // overlong
      {"\xE0\x9F\xBF", 0},      // overlong
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xE2\x82", 0},  // cut short
      {"\xE2\x82x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(common::Utf8SequenceLength(c.text), c.length) << c.text;
}

TEST(Text, asciiLowercaseChangesOnlyCapitalLetters) {
  EXPECT_EQ(common::AsciiLowercase("HTTPS+Feed-1.Z"), "https+feed-1.z");
  // The neighbours of A and Z, and non-ASCII bytes, stay.
  EXPECT_EQ(common::AsciiLowercase("@[`{\xC3\x89\xFF"), "@[`{\xC3\x89\xFF");
  EXPECT_EQ(common::AsciiLowercase(""), "");
}

TEST(LittleEndian, writesTheLowBytesFirstAndReadsThemBack) {
  std::string out;
  common::AppendLittleEndian(out, 0x0102030405060708u);
  // With a count of 4 the upper half, FFFFFFFF, is dropped, and AABBCCDD is stored as DD CC BB AA.
  common::AppendLittleEndian(out, 0xFFFFFFFFAABBCCDDu, 4);
  EXPECT_EQ(out, std::string("\x08\x07\x06\x05\x04\x03\x02\x01\xDD\xCC\xBB\xAA", 12));
  EXPECT_EQ(common::ReadLittleEndian(out.data()), 0x0102030405060708u);
  // These bytes are all above 0x7F. Widened as signed chars they would spill ones into the higher
  // bits, so the exact value shows they are read as unsigned.
  EXPECT_EQ(common::ReadLittleEndian(out.data() + 8, 4), 0xAABBCCDDu);
  std::string max;
  common::AppendLittleEndian(max, ~std::uint64_t{0});
  EXPECT_EQ(common::ReadLittleEndian(max.data()), ~std::uint64_t{0});
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("rezi-textfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Remains of a run that broke off before TearDown would upset the tests that list the folder's
    // entries.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string Path(const char* name) const { return (m_dir / name).string(); }
  // Reads without ReadTextFile, so what was written is judged independently of the reader under
  // test. Binary mode keeps line ends as they are, and a file that cannot be opened gives an empty
  // string.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path m_dir;
};

TEST_F(TextFileTest, writeTruncatesAndAppendOnlyAdds) {
  const auto path = Path("f.txt");
  common::WriteTextFile(path, "a long first text\r\n");
  // The second text is shorter than the first, so a write that did not truncate would leave a
  // visible tail.
  common::WriteTextFile(path, "short\r\n");
  EXPECT_EQ(Bytes(path), "short\r\n");
  common::AppendTextFile(path, "more\r\n");
  EXPECT_EQ(Bytes(path), "short\r\nmore\r\n");
  EXPECT_EQ(common::ReadTextFile(path), "short\r\nmore\r\n");
}

// Each entry of the folder, by name.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, and the callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TextFileTest, writeAndAppendGiveTheBytesAndLeaveNoTemporary) {
  const auto path = Path("page.htm");
  std::string large(300 * 1024, '\0');
  // i * 31 alone repeats every 256 bytes; adding i / 97 shifts the pattern along, so a block
  // written twice or in the wrong place shows.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 97);
  // The explicit length 9 keeps the zero byte and the x after it, which a constructor taking just
  // the literal would cut off.
  for (const std::string& text : {std::string(), std::string("<p>\r\n\xC3\xA9\0x", 9), large}) {
    common::WriteTextFile(path, text);
    // Comparing inside EXPECT_TRUE keeps a failure from printing 300 KiB of bytes.
    EXPECT_TRUE(Bytes(path) == text) << text.size() << " bytes";
    common::AppendTextFile(path, "tail\r\n");
    EXPECT_TRUE(Bytes(path) == text + "tail\r\n") << text.size() << " bytes";
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"page.htm"});
  }
  // A file that cannot be examined gives 0, which matches none of the modes expected below.
  const auto Mode = [&path] {
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  // A new file gets what the umask leaves; a replaced one keeps its mode.
  std::filesystem::remove(path);
  const mode_t oldMask = ::umask(027);
  common::WriteTextFile(path, "new");
  ::umask(oldMask);
  // 0666 without 027 is 0640.
  EXPECT_EQ(Mode(), 0640u);
  // 0604 differs from the 0640 a new file got, so a replacement that took fresh permissions would
  // be noticed.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  common::WriteTextFile(path, "replaced");
  EXPECT_EQ(Mode(), 0604u);
  common::AppendTextFile(path, " and added to");
  EXPECT_EQ(Mode(), 0604u);
  EXPECT_EQ(Bytes(path), "replaced and added to");
}

TEST_F(TextFileTest, aFailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  const auto path = Path("feeds.dat");
  const std::string old = "\r\n\r\nOld:::::http://127.0.0.1/old.xml\r\n";
  const std::string text(4000, 'n');
  using Write = void (*)(const std::string&, std::string_view);
  for (const Write write : {Write{common::WriteTextFile}, Write{common::AppendTextFile}}) {
    common::WriteTextFile(path, old);
    // The folder fills up part of the way through the new text.
    for (const rlim_t room : {rlim_t{0}, rlim_t{old.size() + 10}, rlim_t{old.size() + 3000}}) {
      // The old text is 38 bytes, so the limits are 0, 48 and 3038 bytes. All lie below the 4000
      // bytes of a full write and the 4038 of a full append, so both functions must fail every
      // time.
      const std::string failure =
          testsupport::FailureUnderSizeLimit([&] { write(path, text); }, room);
      // The reason has to be that of the failed write itself, not of some later step such as
      // removing a temporary file.
      EXPECT_EQ(failure, "cannot write " + path + ": " + std::strerror(EFBIG)) << room;
      EXPECT_EQ(Bytes(path), old) << room;
      EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"feeds.dat"}) << room;
    }
  }
  // A folder where the file should be, and a missing folder.
  std::filesystem::remove(path);
  // The entry inside shows that a failed write neither empties nor replaces the folder.
  std::filesystem::create_directories(m_dir / "feeds.dat" / "inside");
  for (const Write write : {Write{common::WriteTextFile}, Write{common::AppendTextFile}}) {
    for (const std::string& target : {path, Path("gone") + "/feeds.dat"}) {
      try {
        write(target, text);
        ADD_FAILURE() << "writing " << target << " succeeded";
      } catch (const common::FileError& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("cannot ")) << e.what();
        EXPECT_THAT(e.what(), testing::HasSubstr(target)) << e.what();
      }
      // This also shows that the missing parent "gone" was not created along the way.
      EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"feeds.dat"});
      EXPECT_EQ(Entries(m_dir / "feeds.dat"), std::vector<std::string>{"inside"});
    }
  }
}

// A reader in another process, as the browser pane is, meets the old text or
// the new one whole, never a file cut short.
TEST_F(TextFileTest, aReaderNeverMeetsAHalfWrittenFile) {
  const auto path = Path("ruvo.htm");
  const std::string first(256 * 1024, 'a'), second(128 * 1024, 'b');
  // The file must exist before the fork, because Bytes gives an empty string for a missing file
  // and that would count as a partial read.
  common::WriteTextFile(path, first);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child leaves through _exit, so it neither runs the test program's exit handlers nor
  // flushes output buffers copied from the parent.
  if (writer == 0) {
    try {
      // The two texts differ in letter and in length, so a cut or mixed file equals neither of
      // them.
      for (int i = 0; i < 100; ++i) common::WriteTextFile(path, i % 2 ? first : second);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  std::size_t reads = 0, partial = 0;
  // With WNOHANG the call returns 0 while the child still runs, so reading goes on exactly that
  // long; the call that ends the loop also fills in status.
  while (::waitpid(writer, &status, WNOHANG) == 0) {
    const std::string bytes = Bytes(path);
    partial += bytes != first && bytes != second;
    ++reads;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(partial, 0u) << "of " << reads << " reads";
  EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"ruvo.htm"});
}

TEST_F(TextFileTest, failuresNameTheFile) {
  EXPECT_THROW(common::ReadTextFile(Path("missing")), common::FileMissing);
  // A folder is there but cannot be read as text, so the failure must be a FileError that is not
  // FileMissing. Otherwise a caller that treats a missing file as a normal start would overlook
  // the obstacle.
  std::filesystem::create_directory(Path("folder"));
  try {
    common::ReadTextFile(Path("folder"));
    FAIL() << "reading a folder succeeded";
  } catch (const common::FileMissing&) {
    FAIL() << "a folder is not a missing file";
  } catch (const common::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("folder"), std::string::npos);
  }
  EXPECT_THROW(common::WriteTextFile(Path("folder"), "x"), common::FileError);
  EXPECT_THROW(common::AppendTextFile(Path("folder"), "x"), common::FileError);
}

}  // namespace
