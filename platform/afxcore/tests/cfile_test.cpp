/*
 * Exercises CFile on real files in the test folder, from opening to removal. Results are checked
 * from outside where possible, with standard streams and std::filesystem, so that an error in
 * CFile can't hide itself. Failures are caught by hand instead of with EXPECT_THROW, because the
 * tests also look at the cause and the file name inside the exception.
 */
#include "platform/afxcore/cfile.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestPath;

// Gives an empty text both for an empty file and for one that can't be opened.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Covers the three outcomes Open tells apart: a missing file, a missing parent folder, and a
// folder given as the file. The last opens at the POSIX level and is turned down only afterwards.
TEST(CFile, OpenFailuresReportTheCauseAndTheName) {
  const fs::path folder = wavro::test::TestDir() / "folder";
  fs::create_directory(folder);
  const struct {
    std::string path;
    UINT flags;
    int cause;
  } cases[] = {
      {TestPath("missing.bin"), CFile::modeRead, CFileException::fileNotFound},
      {TestPath("no-such-folder/a.bin"), CFile::modeCreate | CFile::modeWrite,
       CFileException::badPath},
      {folder.string(), CFile::modeRead, CFileException::accessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(c.path, c.flags, &error));
    EXPECT_EQ(error.m_cause, c.cause);
    // Open records the absolute path, so this comparison needs TestPath to return one.
    EXPECT_EQ(error.m_strFileName, c.path);
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    EXPECT_FALSE(file.Open(c.path, c.flags));  // without an exception object
  }
}

TEST(CFile, OpeningConstructorThrows) {
  try {
    // The sharing flag is there to show that it does not disturb the access mode in the low bits.
    CFile file(TestPath("missing.bin"), CFile::modeRead | CFile::shareDenyNone);
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_lOsError, ENOENT);
  }
}

TEST(CFile, WriteSeekReadLengthRoundTrip) {
  const std::string path = TestPath("data.bin");
  {
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(file.GetFilePath(), path);
    EXPECT_EQ(file.GetFileName(), "data.bin");
    EXPECT_EQ(file.GetFileTitle(), "data");
    file.Write("hello world", 11);
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.GetPosition(), 11u);
    // 5 back from the end of 11 bytes is position 6, the start of "world".
    EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    // The buffer has room for 16 bytes but only 5 remain, so a short count is the expected result.
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(file.Read(buf, sizeof buf), 0u);  // end of file
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    // Relative to the position 2 set just before.
    EXPECT_EQ(file.Seek(2, CFile::current), 4u);
    // Cuts "hello world" down to "hell", which is read back after the close.
    file.SetLength(4);
    EXPECT_EQ(file.GetLength(), 4u);
    file.Flush();
    file.Close();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    // Close forgets the path along with the descriptor.
    EXPECT_EQ(file.GetFilePath(), "");
  }
  EXPECT_EQ(ReadAll(path), "hell");

  {
    // Without modeNoTruncate the four bytes would be lost here and the file would end up as just
    // "o".
    CFile keep(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    keep.SeekToEnd();
    keep.Write("o", 1);
  }
  EXPECT_EQ(ReadAll(path), "hello");
  { CFile truncate(path, CFile::modeCreate | CFile::modeWrite); }
  // modeCreate without modeNoTruncate empties the file on opening, with no write needed.
  EXPECT_EQ(ReadAll(path), "");
}

TEST(CFile, FailingOperationsThrow) {
  const std::string path = TestPath("w.bin");
  // Opened for writing only, so that a read fails with EBADF, which maps to invalidFile. Both bad
  // seeks end in EINVAL, which maps to badSeek.
  CFile writeOnly(path, CFile::modeCreate | CFile::modeWrite);
  char buf[4];
  const struct {
    const char* name;
    std::function<void(CFile&)> op;
    int cause;
  } open[] = {
      {"read from write-only", [&](CFile& f) { f.Read(buf, 4); }, CFileException::invalidFile},
      {"seek before start", [](CFile& f) { f.Seek(-1, CFile::begin); }, CFileException::badSeek},
      {"bad origin", [](CFile& f) { f.Seek(0, 7); }, CFileException::badSeek},
  };
  for (const auto& c : open) {
    SCOPED_TRACE(c.name);
    try {
      c.op(writeOnly);
      ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
      EXPECT_EQ(e.m_strFileName, path);
    }
  }

  // A default-constructed file has descriptor -1, so the system calls below fail with EBADF. The
  // counts passed are above zero because a zero count returns before any call.
  CFile closed;
  const std::function<void(CFile&)> closedOps[] = {
      [&](CFile& f) { f.Read(buf, 4); },         [](CFile& f) { f.Write("x", 1); },
      [](CFile& f) { f.Seek(0, CFile::begin); }, [](CFile& f) { f.GetLength(); },
      [](CFile& f) { f.SetLength(1); },
  };
  for (const auto& op : closedOps) {
    try {
      op(closed);
      ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
  }
  // Closing, flushing and aborting test for a closed file themselves and do nothing.
  EXPECT_NO_THROW(closed.Close());
  EXPECT_NO_THROW(closed.Flush());
  EXPECT_NO_THROW(closed.Abort());
}

TEST(CFile, StatusReadOnlyAttributeAndTimes) {
  const std::string path = TestPath("status.txt");
  std::ofstream(path) << "abc";
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path, status));
  EXPECT_EQ(status.m_size, 3u);
  // An exact match: a writable file whose name has no leading dot has neither readOnly nor hidden.
  EXPECT_EQ(status.m_attribute, CFile::archive);
  EXPECT_EQ(status.m_szFullName, path);

  status.m_attribute = CFile::readOnly;
  status.m_mtime = {1000000000, 0};
  // A zero access time makes SetStatus use the modification time for both.
  status.m_atime = {};
  CFile::SetStatus(path, status);
  CFileStatus after;
  ASSERT_TRUE(CFile::GetStatus(path, after));
  // archive comes back although SetStatus was given readOnly alone, because it is derived from the
  // file not being a folder.
  EXPECT_EQ(after.m_attribute, CFile::archive | CFile::readOnly);
  EXPECT_EQ(after.m_mtime.tv_sec, 1000000000);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);

  // Leaving out readOnly must make the file writable again for its owner.
  after.m_attribute = CFile::archive;
  CFile::SetStatus(path, after);
  ASSERT_TRUE(CFile::GetStatus(path, status));
  EXPECT_EQ(status.m_attribute, CFile::archive);

  ASSERT_TRUE(CFile::GetStatus(wavro::test::TestDir().string(), status));
  EXPECT_TRUE(status.m_attribute & CFile::directory);
}

// The static operations must report a missing path as fileNotFound; only GetStatus answers with
// FALSE instead of throwing.
TEST(CFile, MissingPathsInStaticOperations) {
  const std::string missing = TestPath("missing.txt");
  CFileStatus status;
  EXPECT_FALSE(CFile::GetStatus(missing, status));
  const std::function<void()> ops[] = {
      [&] { CFile::SetStatus(missing, status); },
      [&] { CFile::Remove(missing); },
      [&] { CFile::Rename(missing, TestPath("other.txt")); },
  };
  for (const auto& op : ops) {
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
      // These operations report the name as it was passed in, and Rename reports the old name, not
      // the new one.
      EXPECT_EQ(e.m_strFileName, missing);
    }
  }
}

TEST(CFile, RemoveAndRename) {
  const std::string a = TestPath("a.txt"), b = TestPath("b.txt");
  std::ofstream(a) << "x";
  CFile::Rename(a, b);
  // The old name must be gone as well, which tells a rename from a copy.
  EXPECT_FALSE(fs::exists(a));
  ASSERT_TRUE(fs::exists(b));
  CFile::Remove(b);
  EXPECT_FALSE(fs::exists(b));
}

}  // namespace
