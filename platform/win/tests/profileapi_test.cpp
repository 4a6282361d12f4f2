/*
 * Pins down how the private profile functions read, list, write and delete entries of INI files,
 * using real files in the test's own folder. Most tests write a file as raw text, call the API and
 * compare either the returned value or the whole file, so line breaks, comments and order count
 * too. The later tests cover writers in several threads, the number of parses after a file
 * changes, and paths that are not regular files. Get is the common way to read a text and also
 * checks the returned length on each call.
 */
#include "platform/win/profileapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace {

// Binary mode keeps "\r\n" and the byte order mark as given. An existing file is truncated and
// rewritten in place, not replaced by a new one; the parse-count test relies on this for its
// in-place edits.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// GetPrivateProfileStringA into a 260-character buffer, as the settings code reads.
std::string Get(const std::string& path, const char* section, const char* key, const char* def) {
  char buf[260];
  const DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf, path.c_str());
  // The returned count leaves out the terminating zero, so it must equal the length of the text in
  // the buffer.
  EXPECT_EQ(n, std::strlen(buf));
  return std::string(buf, n);
}

}  // namespace

TEST(PrivateProfile, MissingFileSectionOrKeyGivesTheDefault) {
  const std::string missing = wavro::test::TestPath("none.ini");
  EXPECT_EQ(Get(missing, "SAVE", "RegPos", "TARN"), "TARN");
  EXPECT_EQ(Get(missing, "SAVE", "RegPos", nullptr), "");
  EXPECT_EQ(Get(missing, "SAVE", "RegPos", "TARN  "), "TARN");  // default loses trailing blanks
  EXPECT_EQ(GetPrivateProfileIntA("SAVE", "Count", 7, missing.c_str()), 7u);

  const std::string path = wavro::test::TestPath("Setting.ini");
  // RegPos exists, but in another section: a search that ran past the end of [SAVE] would wrongly
  // find "X" here.
  WriteText(path, "[SAVE]\nOther=1\n[MORE]\nRegPos=X\n");
  EXPECT_EQ(Get(path, "SAVE", "RegPos", "TARN"), "TARN");
  EXPECT_EQ(Get(path, "NOSECTION", "RegPos", "TARN"), "TARN");
}

TEST(PrivateProfile, ReadsValuesLikeThePlatform) {
  const std::string path = wavro::test::TestPath("Setting.ini");
  // Blanks around names and values are dropped, but those inside a matching pair of quotes stay.
  // The lone quote checks that one character is not taken for both ends of a pair.
  WriteText(path,
            "\xEF\xBB\xBF; settings\r\n"
            "[SAVE]\r\n"
            "RegPos=Other\r\n"
            "Empty=\r\n"
            "  Spaced  =  padded value  \r\n"
            "Quoted=\"  in quotes  \"\r\n"
            "Single='x'\r\n"
            "Half=\"abc\r\n"
            "Mixed=\"abc'\r\n"
            "Lone=\"\r\n"
            "RegPos=Second\r\n"
            ";Hidden=1\r\n"
            "[ save2 ]\r\n"
            "Key=v2\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"SAVE", "RegPos", "Other"},  // the first of repeated keys
      {"save", "REGPOS", "Other"},  // names without case
      {"SAVE", "Empty", ""},        // empty, not the default
      {"SAVE", "spaced", "padded value"},
      {"SAVE", "Quoted", "  in quotes  "},
      {"SAVE", "Single", "x"},
      {"SAVE", "Half", "\"abc"},  // only a matching pair of quotes is taken off
      {"SAVE", "Mixed", "\"abc'"},
      {"SAVE", "Lone", "\""},
      {"SAVE", ";Hidden", "dflt"},  // a comment is no key
      {"SAVE2", "key", "v2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(path, c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
}

TEST(PrivateProfile, AByteOrderMarkBeforeTheFirstSectionIsSkipped) {
  const std::string path = wavro::test::TestPath("Setting.ini");
  // The mark stands right before the bracket, so unless it is skipped the line does not begin with
  // '[' and the section is not found.
  WriteText(path, "\xEF\xBB\xBF[SAVE]\r\nRegPos=Other\r\n");
  EXPECT_EQ(Get(path, "SAVE", "RegPos", "dflt"), "Other");
  // Only at the start of the file: elsewhere the bytes are part of the line.
  WriteText(path, "[A]\n\xEF\xBB\xBF[SAVE]\nRegPos=Other\n");
  // The marked line is no section header here, so RegPos still belongs to [A] and [SAVE] does not
  // exist.
  EXPECT_EQ(Get(path, "SAVE", "RegPos", "dflt"), "dflt");
}

TEST(PrivateProfile, CutsLongValuesTo259Characters) {
  const std::string path = wavro::test::TestPath("long.ini");
  const std::string value(300, 'x');
  WriteText(path, "[S]\nK=" + value + "\n");
  // Get passes 260 bytes, one of which is needed for the terminating zero, so 259 of the 300
  // characters remain.
  EXPECT_EQ(Get(path, "S", "K", ""), value.substr(0, 259));

  char small[4];
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", small, sizeof small, path.c_str()), 3u);
  EXPECT_STREQ(small, "xxx");
}

TEST(PrivateProfile, ListsSectionAndKeyNames) {
  const std::string path = wavro::test::TestPath("list.ini");
  WriteText(path, "[One]\na=1\nb=2\n[Two]\n");
  char buf[64];
  // The count is 8 for "One", a zero, "Two" and a zero. The extra zero that ends the list is not
  // counted, so the comparison below looks at 9 bytes.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, path.c_str()), 8u);
  EXPECT_EQ(std::string(buf, 9), std::string("One\0Two\0\0", 9));
  EXPECT_EQ(GetPrivateProfileStringA("one", nullptr, "", buf, sizeof buf, path.c_str()), 4u);
  EXPECT_EQ(std::string(buf, 5), std::string("a\0b\0\0", 5));
  char tiny[5];  // too small: the last name is cut, two zeros end it
  // Two of the five bytes are kept for the closing zeros, which leaves three for names: "One" just
  // fits, and the result is the buffer size less two.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", tiny, sizeof tiny, path.c_str()), 3u);
  EXPECT_EQ(std::string(tiny, 5), std::string("One\0\0", 5));
}

TEST(PrivateProfile, IntParsesLeadingDigitsAndSigns) {
  const std::string path = wavro::test::TestPath("int.ini");
  // A key with an empty value gives the default, 99, but one holding only letters gives 0. The
  // largest entry is the top of the unsigned 32-bit range and must not be clamped to the signed
  // maximum.
  WriteText(path, "[S]\nneg=-5\nplus=+12\ntail=42abc\nword=abc\nempty=\nbig=4294967295\n");
  struct Case {
    const char* key;
    UINT expected;
  };
  const Case cases[] = {
      {"neg", static_cast<UINT>(-5)},
      {"plus", 12},
      {"tail", 42},
      {"word", 0},
      {"empty", 99},
      {"none", 99},
      {"big", 4294967295u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("s", c.key, 99, path.c_str()), c.expected) << c.key;
  // A negative default passes through the unsigned result unchanged and is -3 again after the
  // cast.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("S", "none", -3, path.c_str())), -3);
}

TEST(PrivateProfile, WriteCreatesTheFileAndRoundTrips) {
  const std::string path = wavro::test::TestPath("new.ini");
  ASSERT_EQ(WritePrivateProfileStringA("SAVE", "RegPos", "Other", path.c_str()), TRUE);
  ASSERT_EQ(WritePrivateProfileStringA("SAVE", "Level", "-5", path.c_str()), TRUE);
  ASSERT_EQ(WritePrivateProfileStringA("SAVE", "Blank", "", path.c_str()), TRUE);
  // A new file gets plain "\n" line breaks, and keys stand in the order they were written. An
  // empty value is stored as "Blank=", which is what later tells it from a missing key.
  EXPECT_EQ(ReadText(path), "[SAVE]\nRegPos=Other\nLevel=-5\nBlank=\n");
  EXPECT_EQ(Get(path, "SAVE", "RegPos", "TARN"), "Other");
  EXPECT_EQ(Get(path, "SAVE", "Blank", "TARN"), "");
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("SAVE", "Level", 0, path.c_str())), -5);

  // A folder that does not exist cannot take the file.
  EXPECT_EQ(WritePrivateProfileStringA("S", "K", "V", wavro::test::TestPath("no/x.ini").c_str()),
            FALSE);
}

TEST(PrivateProfile, WriteKeepsTheOtherLinesAndTheFileLineBreaks) {
  const std::string path = wavro::test::TestPath("keep.ini");
  WriteText(path,
            "; head comment\r\n"
            "[SAVE]\r\n"
            "RegPos = Old ; not a comment for the platform\r\n"
            "; inner comment\r\n"
            "Other=1\r\n"
            "\r\n"
            "[NEXT]\r\n"
            "A=1\r\n");
  // The section and key are found without regard to case, and the file's own spelling, "RegPos",
  // is kept. The whole line is rewritten: the blanks around '=' go, and so does the text after
  // ';', since it was part of the old value.
  ASSERT_EQ(WritePrivateProfileStringA("save", "REGPOS", "New", path.c_str()), TRUE);
  // A new key goes after the last entry of its section and before the blank line that separates it
  // from [NEXT].
  ASSERT_EQ(WritePrivateProfileStringA("SAVE", "Added", "2", path.c_str()), TRUE);
  // A new section is added at the end after a blank line, with the "\r\n" breaks that the file
  // already uses.
  ASSERT_EQ(WritePrivateProfileStringA("Third", "B", "3", path.c_str()), TRUE);
  EXPECT_EQ(ReadText(path),
            "; head comment\r\n"
            "[SAVE]\r\n"
            "RegPos=New\r\n"
            "; inner comment\r\n"
            "Other=1\r\n"
            "Added=2\r\n"
            "\r\n"
            "[NEXT]\r\n"
            "A=1\r\n"
            "\r\n"
            "[Third]\r\n"
            "B=3\r\n");
}

TEST(PrivateProfile, NullValueDeletesTheKeyAndNullKeyTheSection) {
  const std::string path = wavro::test::TestPath("del.ini");
  WriteText(path, "[A]\nx=1\ny=2\n[B]\n; b's comment\nz=3\n[C]\nw=4\n");
  ASSERT_EQ(WritePrivateProfileStringA("a", "X", nullptr, path.c_str()), TRUE);
  // Deleting a section also takes the comment inside it, up to the next header.
  ASSERT_EQ(WritePrivateProfileStringA("b", nullptr, nullptr, path.c_str()), TRUE);
  EXPECT_EQ(ReadText(path), "[A]\ny=2\n[C]\nw=4\n");
  // Deleting what is not there changes nothing and creates no file.
  ASSERT_EQ(WritePrivateProfileStringA("A", "gone", nullptr, path.c_str()), TRUE);
  EXPECT_EQ(ReadText(path), "[A]\ny=2\n[C]\nw=4\n");
  const std::string none = wavro::test::TestPath("none.ini");
  ASSERT_EQ(WritePrivateProfileStringA("A", "gone", nullptr, none.c_str()), TRUE);
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(PrivateProfile, ReadOnlyFileIsNotWritten) {
  const std::string path = wavro::test::TestPath("ro.ini");
  WriteText(path, "[S]\nK=old\n");
  ::chmod(path.c_str(), 0444);
  // Permission bits do not stop root, so the refusal can only be tested as another user.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  EXPECT_EQ(WritePrivateProfileStringA("S", "K", "new", path.c_str()), FALSE);
  EXPECT_EQ(Get(path, "S", "K", ""), "old");
}

// Writers that each open the file themselves take turns: every key of every writer is there.
TEST(PrivateProfile, ConcurrentWritersLoseNoKeys) {
  const std::string path = wavro::test::TestPath("shared.ini");
  WriteText(path, "; shared\n[S]\n");
  constexpr int kWriters = 3;
  constexpr int kKeys = 60;
  std::vector<std::thread> writers;
  // The writer number is captured by value because the loop changes it while earlier threads are
  // still running.
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "k" + std::to_string(w) + "_" + std::to_string(i);
        // Writer 0 adds to the existing [S], while the other two share [New], which is not there
        // at the start, so they also compete to create it. Results are not checked here; a lost
        // write shows up as -1 in the loop below.
        WritePrivateProfileStringA(w == 0 ? "S" : "New", key.c_str(), std::to_string(i).c_str(),
                                   path.c_str());
      }
    });
  for (auto& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "k" + std::to_string(w) + "_" + std::to_string(i);
      EXPECT_EQ(static_cast<int>(
                    GetPrivateProfileIntA(w == 0 ? "S" : "New", key.c_str(), -1, path.c_str())),
                i)
          << key;
    }
  // Searching backwards from position 0 can only match at the start, so this checks that the file
  // still begins with its original lines.
  EXPECT_EQ(ReadText(path).rfind("; shared\n[S]\n", 0), 0u);
  // Only the file itself is left in the folder.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(wavro::test::TestDir()))
    if (!entry.is_directory()) ++files;  // the test's configuration and window folders aside
  EXPECT_EQ(files, 1);
}

namespace {

// Puts back the access and modification times saved in like, so that an edit cannot be noticed by
// its modification time. The inode's change time still moves on, since utimensat cannot set it.
void SetModified(const std::string& path, const struct stat& like) {
  const struct timespec times[2] = {like.st_atim, like.st_mtim};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// After each kind of change, 101 reads must give the new contents at the cost of exactly one
// parse. The changes run in order on the same file, each building on the state the one before
// left.
TEST(PrivateProfile, AFileIsParsedOnceForManyValuesAndAgainAfterEveryChange) {
  const std::string path = wavro::test::TestPath("Setting.ini");
  std::string text = "[SAVE]\n";
  for (int i = 0; i < 100; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  WriteText(path, text + "RegPos=AAAA\n");

  struct Change {
    const char* how;
    std::function<void()> apply;
    const char* expected;
  };
  const std::string other = wavro::test::TestPath("other.ini");
  struct stat before {};
  const Change changes[] = {
      {"written by this program",
       [&] { WritePrivateProfileStringA("SAVE", "RegPos", "BBBB", path.c_str()); }, "BBBB"},
      {"replaced by another program",
       [&] {
         // The rename puts a different file under the same path, as programs do that save through
         // a temporary file.
         WriteText(other, text + "RegPos=CCCC\n");
         std::filesystem::rename(other, path);
       },
       "CCCC"},
      {"edited in place, same size and time",
       [&] {
         ::stat(path.c_str(), &before);
         // "DDDD" is as long as the "CCCC" it replaces, so with the time restored both size and
         // modification time match the previous version.
         WriteText(path, text + "RegPos=DDDD\n");
         SetModified(path, before);
       },
       "DDDD"},
      {"grown, same time",
       [&] {
         ::stat(path.c_str(), &before);
         // One character more than before: here the size differs and only the modification time is
         // the same.
         WriteText(path, text + "RegPos=EEEEE\n");
         SetModified(path, before);
       },
       "EEEEE"},
  };
  // This read comes before the changes so that the first of them meets a file that has already
  // been parsed.
  EXPECT_EQ(Get(path, "SAVE", "RegPos", ""), "AAAA");
  for (const Change& change : changes) {
    SCOPED_TRACE(change.how);
    change.apply();
    // Taken after the change, so a parse made by the write itself is not counted against the reads
    // that follow.
    const std::size_t parses = PrivateProfileParsesForTesting();
    EXPECT_EQ(Get(path, "save", "regpos", ""), change.expected);
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(GetPrivateProfileIntA("SAVE", ("K" + std::to_string(i)).c_str(), -1, path.c_str()),
                static_cast<UINT>(i));
    EXPECT_EQ(PrivateProfileParsesForTesting(), parses + 1);
  }
}

TEST(PrivateProfile, APipeOrADeviceInPlaceOfTheFileReadsAsMissing) {
  const std::string fifo = wavro::test::TestPath("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe without a writer can block, and /dev/zero never ends, so a reader that treated
  // either as a normal file could hang instead of giving the default.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    EXPECT_EQ(Get(path, "SAVE", "RegPos", "TARN"), "TARN") << path;
    EXPECT_EQ(GetPrivateProfileIntA("SAVE", "Count", 7, path.c_str()), 7u) << path;
  }
}
