#include "common/cfiletry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestPath;

TEST(CFileTry, ClosedFileReportsByResults) {
  CFileTry file;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NO_THROW(file.Close());
  EXPECT_NO_THROW(file.Close());
  char buf[4] = {};
  EXPECT_EQ(file.SeekTo(0), 0);
  EXPECT_EQ(file.ReadAt(0, buf, 4), -1);
  EXPECT_EQ(file.WriteAt(0, "abcd", 4), 0);
  EXPECT_EQ(file.SetSize(10), 0);
  // The byte operations keep the framework's exceptions.
  EXPECT_THROW(file.ReadByte(), CFileException);
  EXPECT_THROW(file.WriteByte(1), CFileException);
}

TEST(CFileTry, PositionedOperationsOnAnOpenFile) {
  const std::string path = TestPath("try.bin");
  CFileTry file;
  ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.WriteAt(0, "0123456789", 10), 1);
  EXPECT_EQ(file.WriteAt(12, "AB", 2), 1);  // past the end: the gap reads as zeros
  EXPECT_EQ(file.GetLength(), 14u);

  char buf[16] = {};
  EXPECT_EQ(file.ReadAt(8, buf, 6), 6);
  EXPECT_EQ(std::string(buf, 6), std::string("89\0\0AB", 6));
  EXPECT_EQ(file.ReadAt(100, buf, 4), 0);  // beyond the end: the seek works, nothing is read
  EXPECT_EQ(file.GetPosition(), 100u);
  EXPECT_EQ(file.SeekTo(0x100000003ull), 1);  // the high half counts too
  EXPECT_EQ(file.GetPosition(), 0x100000003ull);
  EXPECT_EQ(file.SeekTo(~0ull), 0);

  ASSERT_EQ(file.SeekTo(3), 1);
  EXPECT_EQ(file.ReadByte(), '3');
  file.WriteByte(0x1FF);  // the low byte
  EXPECT_EQ(file.ReadAt(4, buf, 1), 1);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xFF);
  ASSERT_EQ(file.SeekTo(14), 1);
  EXPECT_EQ(file.ReadByte(), 0);  // end of file

  EXPECT_EQ(file.SetSize(5), 1);
  EXPECT_EQ(file.GetLength(), 5u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(fs::file_size(path), 5u);
}

TEST(CFileTry, ReadOnlyFileRefusesWrites) {
  const std::string path = TestPath("ro.bin");
  std::ofstream(path) << "abc";
  CFileTry file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  EXPECT_EQ(file.WriteAt(0, "x", 1), 0);
  EXPECT_EQ(file.SetSize(0), 0);
  char buf[3];
  EXPECT_EQ(file.ReadAt(0, buf, 3), 3);
}

TEST(CFileTry, FailingCloseIsDiscarded) {
  const std::string path = TestPath("close.bin");
  {
    // The plain framework file reports a close that fails...
    CFile plain(path, CFile::modeCreate | CFile::modeWrite);
    ::close(plain.m_hFile);
    EXPECT_THROW(plain.Close(), CFileException);
  }
  {
    CFileTry file;
    ASSERT_TRUE(file.Open(path, CFile::modeWrite));
    ::close(file.m_hFile);
    EXPECT_NO_THROW(file.Close());
    EXPECT_FALSE(file.IsOpen());
  }
  // ...and destroying an open CFileTry whose close fails does not raise.
  EXPECT_NO_THROW({
    CFileTry file;
    ASSERT_TRUE(file.Open(path, CFile::modeWrite));
    ::close(file.m_hFile);
  });
}

TEST(CFileTry, DestroyingAnOpenFileClosesIt) {
  const std::string path = TestPath("open.bin");
  int fd = -1;
  {
    CFileTry file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    file.WriteByte('x');
    fd = file.m_hFile;
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the descriptor is released
  EXPECT_EQ(fs::file_size(path), 1u);
}

}  // namespace
