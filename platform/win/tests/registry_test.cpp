/*
 * Checks that settings written through ProfileStore become typed text lines in an ini file, and
 * that the registry calls see the same data. Root, app and section stand for a folder, a file and
 * a bracketed header below TestConfigDir(), and equally for the key Software\root\app\section.
 * Many tests therefore go in on one side and look from another: they write through the store and
 * then read the raw file or open the key, or they plant a file by hand and query it. Later tests
 * add competing processes and a cached parse that has to notice changes on disk.
 */
#include "platform/win/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace fs = std::filesystem;
using wavro::test::TestConfigDir;

namespace {

// A file that cannot be opened reads as an empty string, so a caller cannot tell a missing file
// from an empty one.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates and rewrites an existing file in place, so it keeps its inode. The temporary stream is
// closed at the end of its statement, so the text is on file before the function returns.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Opens a key below HKEY_CURRENT_USER and closes it at the end of the scope.
struct Key {
  explicit Key(const char* path) {
    // The result is kept, not asserted, because some tests expect the open to fail.
    result = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &h);
  }
  ~Key() {
    // After a failed open h is still null and there is nothing to close.
    if (h) RegCloseKey(h);
  }
  HKEY h = nullptr;
  LONG result;
};

// Empty text is refused, so a line cut off right after "=dword:" does not count as whole.
bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A line the writers of the concurrency test can have written: "[DATA]", "[Shared]", "",
// "Start=sz:yes", "wN_I=dword:D" or "Last=sz:wN_I".
bool IsWriterLine(std::string_view line) {
  // "[data]" is deliberately not in this list: one writer uses that spelling, but the section must
  // keep the "[DATA]" it was created with.
  if (line.empty() || line == "[DATA]" || line == "[Shared]" || line == "Start=sz:yes") return true;
  const auto entryName = [](std::string_view s) {
    // The size test demands at least one character after the prefix. The two prefixes match
    // kWriters = 2 in the concurrency test; another writer would need its own here.
    return s.size() > 3 && (s.substr(0, 3) == "w0_" || s.substr(0, 3) == "w1_") &&
           AllDigits(s.substr(3));
  };
  if (line.substr(0, 8) == "Last=sz:") return entryName(line.substr(8));
  // For "w1_149=dword:149" eq is 6, the name is "w1_149" and the digits start at 6 + 7 = 13. Only
  // the shape is checked, not that both numbers agree.
  const size_t eq = line.find("=dword:");
  return eq != std::string_view::npos && entryName(line.substr(0, eq)) &&
         AllDigits(line.substr(eq + 7));
}

}  // namespace

TEST(ProfileStore, SectionNamesHaveNoCaseAndTheFileIsRootSlashApp) {
  ProfileStore store("TARN", "Wavro");
  ASSERT_EQ(store.WriteInt("data", "Audio", 3), TRUE);
  EXPECT_EQ(store.GetInt("DATA", "Audio", -1), 3u);
  EXPECT_EQ(store.GetInt("Data", "AUDIO", -1), 3u);  // value names too
  ASSERT_EQ(store.WriteInt("DATA", "audio", 4), TRUE);
  EXPECT_EQ(store.GetInt("data", "Audio", -1), 4u);
  // The later write as "DATA" and "audio" changed the number only; section and value keep the
  // spelling of the first write.
  EXPECT_EQ(ReadText(TestConfigDir() / "TARN" / "Wavro.ini"), "[data]\nAudio=dword:4\n");

  // Another root keeps its own settings.
  EXPECT_EQ(ProfileStore("Other", "Wavro").GetInt("DATA", "Audio", -1), static_cast<UINT>(-1));
}

TEST(ProfileStore, StringsAreToldFromIntegers) {
  ProfileStore store("TARN", "Wavro");
  ASSERT_EQ(store.WriteInt("DATA", "Level", -5), TRUE);
  ASSERT_EQ(store.WriteString("DATA", "Text5", "5"), TRUE);
  ASSERT_EQ(store.WriteString("DATA", "wmaPRX", ""), TRUE);

  // GetInt returns an unsigned number: -5 travels as 4294967291 and the cast brings it back.
  EXPECT_EQ(static_cast<int>(store.GetInt("DATA", "Level", 0)), -5);
  EXPECT_EQ(store.GetValue("DATA", "Level"), RegistryValue(static_cast<DWORD>(-5)));
  EXPECT_EQ(store.GetValue("DATA", "Text5"), RegistryValue(std::string("5")));
  EXPECT_EQ(store.GetValue("DATA", "wmaPRX"), RegistryValue(std::string()));  // there, empty
  EXPECT_FALSE(store.GetValue("DATA", "Missing").has_value());
  // Asked for the other type, each gives the default.
  EXPECT_EQ(store.GetInt("DATA", "Text5", 9), 9u);
  EXPECT_EQ(store.GetString("DATA", "Level", "dflt"), "dflt");
  EXPECT_EQ(store.GetString("DATA", "wmaPRX", "dflt"), "");

  // The same section seen as a registry key, to check that the stored types come out as registry
  // types.
  Key key("Software\\TARN\\Wavro\\DATA");
  ASSERT_EQ(key.result, ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // Without a data buffer the call reports just the type and the size needed.
  ASSERT_EQ(RegQueryValueExA(key.h, "Text5", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 2u);  // with the zero
  // size still holds 2 from the query before; with no buffer that is no limit, and it comes back
  // as 4.
  ASSERT_EQ(RegQueryValueExA(key.h, "Level", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
}

TEST(ProfileStore, SeveralValuesGoInOneReplacementAndUnchangedOnesWriteNothing) {
  const fs::path file = TestConfigDir() / "TARN" / "Wavro.ini";
  // The inode number stands for the version of the file: putting a new file in its place changes
  // it, while leaving the file alone keeps it. A missing file gives 0.
  const auto version = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  ProfileStore store("TARN", "Wavro");
  ASSERT_EQ(store.WriteString("DATA", "VOL", "100"), TRUE);  // a text where a number belongs
  const ino_t before = version();
  ASSERT_EQ(store.WriteValues(
                "data", {{"EncType", DWORD{1}}, {"vol", DWORD{100}}, {"wmaPRX", std::string()}}),
            TRUE);
  const ino_t after = version();
  EXPECT_NE(after, before);
  // The type counts as a change; a new value follows the section's others, in the given order.
  EXPECT_EQ(ReadText(file), "[DATA]\nVOL=dword:100\nEncType=dword:1\nwmaPRX=sz:\n");

  // Same types and same numbers as stored, so neither of these calls may replace the file.
  ASSERT_EQ(store.WriteValues("DATA", {{"EncType", DWORD{1}}, {"VOL", DWORD{100}}}), TRUE);
  ASSERT_EQ(store.WriteInt("DATA", "EncType", 1), TRUE);
  EXPECT_EQ(version(), after);
}

TEST(ProfileStoreScope, TheNewestScopeIsCurrentAndEachEndsOnlyItself) {
  EXPECT_EQ(ProfileStoreScope::Current(), nullptr);
  // Declared before the scopes, so both stores outlive them. The checks compare addresses, not
  // contents.
  const ProfileStore a("TARN", "A"), b("TARN", "B");
  // Held by pointers so that the test can end the scopes in an order that plain locals could not
  // have.
  auto first = std::make_unique<ProfileStoreScope>(&a);
  // A scope with a null store still counts as the newest: it hides the first one instead of
  // letting &a show through.
  auto second = std::make_unique<ProfileStoreScope>(nullptr);
  EXPECT_EQ(ProfileStoreScope::Current(), nullptr);
  second->Reset(&b);
  EXPECT_EQ(ProfileStoreScope::Current(), &b);
  first.reset();  // out of order
  EXPECT_EQ(ProfileStoreScope::Current(), &b);
  // The first scope is already gone, so its store must not come back as the current one.
  second.reset();
  EXPECT_EQ(ProfileStoreScope::Current(), nullptr);
}

TEST(ProfileStore, AwkwardTextsAndNamesRoundTrip) {
  ProfileStore store("TARN", "Wavro");
  // Each text has something a line-based format could lose or misread: outer spaces, line breaks,
  // separators, a header, a type prefix, backslashes. The length 8 is given for "nul\0byte"
  // because a plain C string would end after 3 characters.
  const std::string texts[] = {"  spaced  ", "100%",       "two\nlines\r\n",
                               "a=b;c#d",    "[x]",        std::string("nul\0byte", 8),
                               "dword:12",   "C:\\Music\\"};
  int i = 0;
  for (const std::string& text : texts) {
    // Names such as "e=0[;#" carry the separator, a bracket and comment signs themselves, so names
    // need the same care as values.
    const std::string entry = "e=" + std::to_string(i++) + "[;#";
    ASSERT_EQ(store.WriteString("My Section]", entry, text), TRUE);
    EXPECT_EQ(store.GetString("my section]", entry, "dflt"), text) << entry;
  }
  // Every value kept one line of its own.
  const std::string file = ReadText(TestConfigDir() / "TARN" / "Wavro.ini");
  // One header line plus 8 values makes 9 line ends; the breaks inside "two\nlines\r\n" must not
  // add more.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + std::ssize(texts));
}

TEST(ProfileStore, DeletesEntriesAndSections) {
  ProfileStore store("TARN", "Wavro");
  store.WriteInt("A", "x", 1);
  store.WriteInt("A", "y", 2);
  store.WriteInt("B", "z", 3);
  store.WriteInt("B\\Sub", "w", 4);
  ASSERT_EQ(store.DeleteEntry("a", "X"), TRUE);
  ASSERT_EQ(store.DeleteSection("b"), TRUE);
  EXPECT_EQ(store.GetInt("A", "x", -1), static_cast<UINT>(-1));
  EXPECT_EQ(store.GetInt("A", "y", -1), 2u);
  EXPECT_EQ(store.GetInt("B", "z", -1), static_cast<UINT>(-1));
  EXPECT_EQ(store.GetInt("B\\Sub", "w", -1), static_cast<UINT>(-1));  // keys below go too
  // Deleting an entry that is not there counts as success.
  EXPECT_EQ(store.DeleteEntry("A", "never"), TRUE);
}

TEST(ProfileStore, NamesThatWouldLeaveTheConfigurationFolderAreRefused) {
  for (const char* root : {"..", ".", "a/b"}) {
    ProfileStore store(root, "Wavro");
    EXPECT_EQ(store.WriteInt("DATA", "Audio", 1), FALSE) << root;
    // A refused name also reads as absent, so the caller gets its default of 7.
    EXPECT_EQ(store.GetInt("DATA", "Audio", 7), 7u) << root;
  }
  EXPECT_EQ(ProfileStore("TARN", "../../x").WriteInt("DATA", "Audio", 1), FALSE);
  // This is where the root ".." would have put the file: one level above the configuration folder.
  EXPECT_FALSE(fs::exists(TestConfigDir().parent_path() / "Wavro.ini"));
  EXPECT_FALSE(fs::exists(TestConfigDir() / "TARN.ini"));

  // An empty root is left out, as the framework does: the key Software\Wavro\DATA.
  ASSERT_EQ(ProfileStore("", "Wavro").WriteInt("DATA", "Audio", 5), TRUE);
  // The first two names below Software choose folder and file. Without a root these are Wavro and
  // DATA, so the section name becomes the file name.
  EXPECT_TRUE(fs::exists(TestConfigDir() / "Wavro" / "DATA.ini"));
  Key key("Software\\Wavro\\DATA");
  EXPECT_EQ(key.result, ERROR_SUCCESS);
}

TEST(ProfileStore, WithoutXdgConfigHomeUsesDotConfigInHome) {
  const std::string home = wavro::test::TestPath("home");
  // Copied into strings because a pointer from getenv may not survive the setenv calls below.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string savedXdg = std::getenv("XDG_CONFIG_HOME");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // Only kept here and checked after both variables are restored: a failing ASSERT leaves the test
  // at once and would pass the changed environment on to later tests.
  const BOOL written = ProfileStore("TARN", "Wavro").WriteInt("DATA", "Audio", 2);
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  ASSERT_EQ(written, TRUE);
  EXPECT_EQ(ReadText(fs::path(home) / ".config" / "TARN" / "Wavro.ini"), "[DATA]\nAudio=dword:2\n");
}

TEST(Registry, ReadsAnyKeyBelowSoftwareWithItsType) {
  // The encoder library's install path: the key's own value, before any section.
  ASSERT_EQ(ProfileStore("MarineCat", "GOGO_DLL").WriteString("", "INSTPATH", "/opt/gogo/gogo.dll"),
            TRUE);
  EXPECT_EQ(ReadText(TestConfigDir() / "MarineCat" / "GOGO_DLL.ini"),
            "INSTPATH=sz:/opt/gogo/gogo.dll\n");

  Key key("software\\marinecat\\gogo_dll");  // key names without case
  ASSERT_EQ(key.result, ERROR_SUCCESS);
  BYTE buf[268];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key.h, "INSTPATH", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // 18 characters and the closing zero.
  EXPECT_EQ(size, 19u);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "/opt/gogo/gogo.dll");

  // A buffer too small for the value gives ERROR_MORE_DATA and the full size of 19, so a caller
  // can retry with enough room.
  DWORD small = 4;
  EXPECT_EQ(RegQueryValueExA(key.h, "INSTPATH", nullptr, &type, buf, &small), ERROR_MORE_DATA);
  EXPECT_EQ(small, 19u);
  EXPECT_EQ(RegQueryValueExA(key.h, "NOPE", nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, MissingKeysAreNotFound) {
  ProfileStore("TARN", "Wavro").WriteInt("DATA", "Audio", 1);
  // One case for each way to miss: no folder, no file in an existing folder, no section in an
  // existing file, a parent-folder step, and a key outside Software.
  const char* missing[] = {"Software\\MarineCat\\GOGO_DLL", "Software\\TARN\\Jotter",
                           "Software\\TARN\\Wavro\\OTHER", "Software\\..\\x",
                           "Control Panel\\Desktop"};
  for (const char* path : missing) {
    Key key(path);
    EXPECT_EQ(key.result, ERROR_FILE_NOT_FOUND) << path;
    EXPECT_EQ(key.h, nullptr);
  }
  // Every level above a stored value can be opened too: Software itself, the folder, the file and
  // the section.
  for (const char* path :
       {"Software", "Software\\TARN", "Software\\TARN\\Wavro", "Software\\TARN\\Wavro\\data"}) {
    Key key(path);
    EXPECT_EQ(key.result, ERROR_SUCCESS) << path;
  }
}

TEST(Registry, DeeperKeysAreSectionsAndOpenRelativeToTheirParent) {
  WriteText(TestConfigDir() / "Vendor" / "Tool.ini",
            "; written by hand\n"
            "[Paths\\Main]\n"
            "Dir=/srv/tool\n"  // no type: a text
            "Count=dword:7\n");
  Key parent("Software\\Vendor\\Tool\\Paths");  // exists because a key lies below it
  ASSERT_EQ(parent.result, ERROR_SUCCESS);
  HKEY child = nullptr;
  // The path is relative to the open parent, so "MAIN" finds the section Paths\Main, again without
  // regard to case.
  ASSERT_EQ(RegOpenKeyExA(parent.h, "MAIN", 0, KEY_READ, &child), ERROR_SUCCESS);
  char buf[64];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(child, "dir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(buf, "/srv/tool");
  DWORD count = 0;
  // Must be set again: the query before left 10 in it, the length of "/srv/tool" with its zero,
  // which is more than count can hold.
  size = sizeof count;
  ASSERT_EQ(
      RegQueryValueExA(child, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  // A handle that was already closed is recognised and reported.
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);

  // A write through the profile store keeps the hand-written values.
  ASSERT_EQ(ProfileStore("Vendor", "Tool").WriteInt("paths\\main", "Count", 8), TRUE);
  EXPECT_EQ(ProfileStore("Vendor", "Tool").GetString("Paths\\Main", "Dir", ""), "/srv/tool");
  EXPECT_EQ(ProfileStore("Vendor", "Tool").GetInt("Paths\\Main", "Count", 0), 8u);
}

// Two real processes write many values into the same file at the same time while this one keeps
// reading it: every read sees a whole file, and in the end no value is missing.
TEST(ProfileStore, ConcurrentProcessesNeitherCorruptNorLoseValues) {
  constexpr int kWriters = 2;
  constexpr int kValues = 150;
  const fs::path file = TestConfigDir() / "TARN" / "Wavro.ini";
  // Written before the fork so that the file exists from the first read on, and so that "[DATA]"
  // is the spelling both writers meet.
  ProfileStore("TARN", "Wavro").WriteString("DATA", "Start", "yes");

  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = ::fork();
    ASSERT_GE(children[w], 0);
    // The child ends with _exit, so it never goes on into the reading loop or runs the test
    // program's exit handlers.
    if (children[w] == 0) {
      ProfileStore store("TARN", "Wavro");
      bool ok = true;
      for (int i = 0; i < kValues; ++i) {
        const std::string entry = "w" + std::to_string(w) + "_" + std::to_string(i);
        // The two writers spell the section differently but must share it. "&& ok" stands last so
        // that the write still runs after an earlier failure.
        ok = store.WriteInt(w == 0 ? "DATA" : "data", entry, i) == TRUE && ok;
        // Both processes keep overwriting this one value, while their numbered entries never
        // collide.
        ok = store.WriteString("Shared", "Last", entry) == TRUE && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }

  int reads = 0, running = kWriters;
  while (running > 0) {
    // Reads the file directly, without the store, so a half-written state would show up here as an
    // empty text, a missing last line end or a broken line.
    const std::string text = ReadText(file);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) ASSERT_TRUE(IsWriterLine(line)) << line;
    ++reads;
    for (int w = 0; w < kWriters; ++w) {
      int status = 0;
      // WNOHANG returns 0 while the child still runs, so waiting never holds up the reading.
      if (children[w] > 0 && ::waitpid(children[w], &status, WNOHANG) == children[w]) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Marks the child as collected, so that it is neither waited for nor counted down twice.
        children[w] = 0;
        --running;
      }
    }
  }

  ProfileStore store("TARN", "Wavro");
  // All 2 x 150 numbers must be there: a writer that saved from an outdated copy would have
  // dropped some of the other's.
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(store.GetInt("DATA", "w" + std::to_string(w) + "_" + std::to_string(i), -1),
                static_cast<UINT>(i));
  EXPECT_EQ(store.GetString("DATA", "Start", ""), "yes");
  // One section each, nothing else left in the folder but the file and its lock.
  const std::string text = ReadText(file);
  EXPECT_EQ(text.find("[data]"), std::string::npos);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    names.insert(entry.path().filename().string());
  // Any temporary file left behind by a writer would show up as an extra name.
  EXPECT_EQ(names, (std::set<std::string>{"Wavro.ini", "Wavro.ini.lock"}));
  EXPECT_GT(reads, 0);
}

TEST(ProfileStore, AFileIsParsedOnceForManyValuesAndAgainAfterEveryChange) {
  const fs::path file = TestConfigDir() / "TARN" / "Wavro.ini";
  std::string text = "[DATA]\nX=dword:1\nx=dword:2\n";  // the first of repeated names counts
  for (int i = 0; i < 100; ++i)
    text += "K" + std::to_string(i) + "=dword:" + std::to_string(i) + "\n";
  WriteText(file, text + "[data]\nY=sz:merged\n");  // repeated sections are one
  ProfileStore store("TARN", "Wavro");
  const auto readAll = [&] {
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(store.GetInt("DATA", "K" + std::to_string(i), -1), static_cast<UINT>(i));
  };

  // The counter may already stand above zero, so only the difference counts.
  std::size_t parses = RegistryFileParsesForTesting();
  EXPECT_EQ(store.GetInt("data", "x", -1), 1u);
  EXPECT_EQ(store.GetString("DATA", "y", ""), "merged");
  readAll();
  // 102 reads, two single ones and 100 in readAll, cost one parse.
  EXPECT_EQ(RegistryFileParsesForTesting(), parses + 1);

  // Replaced by another program, then edited in place keeping its size and time.
  WriteText(TestConfigDir() / "TARN" / "new.ini", text + "[data]\nY=sz:second\n");
  fs::rename(TestConfigDir() / "TARN" / "new.ini", file);
  EXPECT_EQ(store.GetString("DATA", "Y", ""), "second");
  struct stat before {};
  ::stat(file.c_str(), &before);
  // "third!" is as long as "second", so the size stays the same, and writing in place keeps the
  // inode.
  WriteText(file, text + "[data]\nY=sz:third!\n");
  // Puts the old times back, so the modification time gives no hint either. The change time is
  // something utimensat cannot restore.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  EXPECT_EQ(store.GetString("DATA", "Y", ""), "third!");
  ASSERT_EQ(store.WriteInt("DATA", "Z", 7), TRUE);
  EXPECT_EQ(store.GetInt("DATA", "Z", -1), 7u);
  // Taken after the read of Z, so a parse caused by the write is already counted and the 100 reads
  // that follow must need none.
  parses = RegistryFileParsesForTesting();
  readAll();
  EXPECT_EQ(RegistryFileParsesForTesting(), parses);
}
