// SPDX-License-Identifier: MIT
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "common/programfolder.h"
#include "common/text.h"
#include "common/textfile.h"

namespace {

TEST(ProgramFolder, joinsWithOneSeparatorForBothPlatforms) {
  struct Case {
    const char* folder;
    char separator;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\Programs\\Rezi", '\\', "C:\\Programs\\Rezi\\ruvo.htm"},
      {"C:\\", '\\', "C:\\ruvo.htm"},
      {"C:\\Rezi/", '\\', "C:\\Rezi/\\ruvo.htm"},  // only the platform's separator counts
      {"/opt/rezi", '/', "/opt/rezi/ruvo.htm"},
      {"/", '/', "/ruvo.htm"},
      {"/opt/rezi//", '/', "/opt/rezi//ruvo.htm"},  // only the last character is tested
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::ProgramFilePath(c.folder, "ruvo.htm", c.separator), c.path) << c.folder;
}

TEST(Text, trimsBlanksOnly) {
  EXPECT_EQ(common::Trimmed("  a b  "), "a b");
  EXPECT_EQ(common::Trimmed("\t a \t"), "\t a \t");
  EXPECT_EQ(common::Trimmed("   "), "");
  EXPECT_EQ(common::Trimmed(""), "");
}

TEST(Text, splitsEmptyTextIntoNoFields) {
  EXPECT_TRUE(common::SplitText("", ":::::").empty());
  using V = std::vector<std::string_view>;
  EXPECT_EQ(common::SplitText(":::::", ":::::"), (V{"", ""}));
  EXPECT_EQ(common::SplitText("a::::::b", ":::::"), (V{"a", ":b"}));
  EXPECT_EQ(common::SplitText("a:::::b:::::c", ":::::"), (V{"a", "b", "c"}));
  EXPECT_EQ(common::SplitText("abc", ":::::"), (V{"abc"}));
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("rezi-textfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string Path(const char* name) const { return (m_dir / name).string(); }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path m_dir;
};

TEST_F(TextFileTest, writeTruncatesAndAppendOnlyAdds) {
  const auto path = Path("f.txt");
  common::WriteTextFile(path, "a long first text\r\n");
  common::WriteTextFile(path, "short\r\n");
  EXPECT_EQ(Bytes(path), "short\r\n");
  common::AppendTextFile(path, "more\r\n");
  EXPECT_EQ(Bytes(path), "short\r\nmore\r\n");
  EXPECT_EQ(common::ReadTextFile(path), "short\r\nmore\r\n");
}

TEST_F(TextFileTest, failuresNameTheFile) {
  EXPECT_THROW(common::ReadTextFile(Path("missing")), common::FileMissing);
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
