#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "viewer/ccsvwritehandle.h"
#include "viewer/resource.h"
#include "viewer/tests/jotterfixture.h"

namespace {

using namespace std::string_literals;

CStringArrayData Row(const std::vector<std::string>& fields) {
  CStringArrayData row;
  for (const auto& f : fields) row.Add(f);
  return row;
}

std::vector<std::vector<std::string>> Rows(const CCSVHandle& csv) {
  std::vector<std::vector<std::string>> out;
  for (INT_PTR i = 0; i < csv.GetSize(); ++i) {
    std::vector<std::string> fields;
    for (INT_PTR j = 0; j < csv.GetAt(i).GetSize(); ++j) fields.push_back(csv.GetAt(i).GetAt(j));
    out.push_back(fields);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  // Binary, so that "\r\n" is compared as written. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the next step reads them.
  std::ofstream(path, std::ios::binary) << bytes;
}

using Fields = std::vector<std::string>;

// An empty field between commas is kept, but a trailing comma adds none. An unclosed quote drops
// the whole line, while an empty line still gives a row, one without fields.
TEST(CCSVHandle, ParsesLinesLeniently) {
  const struct {
    std::string line;
    std::vector<Fields> rows;  // empty: the line is dropped
  } cases[] = {
      {"a,,b", {{"a", "", "b"}}},
      {"a,b,", {{"a", "b"}}},
      {"\"a\"x,b", {{}}},  // a stray character after a quoted first field: a row without fields
      {"\"x\",\"a\"x,b", {{"x"}}},
      {"\"abc", {}},
      {"\"a,b\",\"he said \"\"hi\"\"\"", {{"a,b", "he said \"hi\""}}},
      {"\"\"", {{""}}},
      {"", {{}}},
      {"plain", {{"plain"}}},
      {"\"時間\",ファイル,\"内容\"", {{"時間", "ファイル", "内容"}}},
  };
  for (const auto& c : cases) {
    CCSVHandle csv;
    csv.ParseLine(c.line);
    EXPECT_EQ(Rows(csv), c.rows) << c.line;
  }
}

// The break inside a field splits the line in two: "1","a has an unclosed quote and is dropped,
// and b" is read as an unquoted field with its quote kept.
TEST(CCSVHandle, ReadsOnlyLinesEndedByCrLfAndStopsAtNul) {
  const struct {
    std::string bytes;
    std::vector<Fields> rows;
  } cases[] = {
      {"\"1\",\"a\"\r\n\"abc\r\n\"2\",\"b\"\r\n", {{"1", "a"}, {"2", "b"}}},
      {"\"1\",\"a\"\r\n\"2\",\"b\"", {{"1", "a"}}},  // no line end on the last line
      {"\"1\",\"a\"\n\"2\",\"b\"\n", {}},            // Unix line ends
      {"\"1\",\"a\"\r\n\"2\",\"b\0\"\r\n\"3\",\"c\"\r\n"s, {{"1", "a"}}},  // NUL ends the text
      {"\"1\",\"a\r\nb\"\r\n", {{"b\""}}},  // a line break inside a field does not survive
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::string path = wavro::test::TestPath("in.csv");
    WriteFile(path, c.bytes);
    CCSVHandle csv;
    // Loading succeeds even when no row comes out of it.
    EXPECT_TRUE(csv.LoadFile(path, 0x7FFFFFFF));
    EXPECT_EQ(Rows(csv), c.rows);
  }
  CCSVHandle csv;
  WriteFile(wavro::test::TestPath("three.csv"), "a\r\nb\r\nc\r\n");
  // With a maximum of 1, rows a and b are kept and c is not.
  EXPECT_TRUE(csv.LoadFile(wavro::test::TestPath("three.csv"), 1));  // stops past the maximum
  EXPECT_EQ(csv.GetSize(), 2);
  EXPECT_FALSE(csv.LoadFile(wavro::test::TestPath("missing.csv"), 10));
  // A failed load also empties the handle, which held two rows.
  EXPECT_EQ(csv.GetSize(), 0);
}

TEST(CCSVWriteHandle, QuotesEveryFieldAndDoublesQuotes) {
  EXPECT_EQ(CCSVWriteHandle::FormatLine(Row({"10:00:02", "he said \"hi\""})),
            "\"10:00:02\",\"he said \"\"hi\"\"\"");
  EXPECT_EQ(CCSVWriteHandle::FormatLine(Row({})), "");
  // A field of one quote becomes four: the quote doubled, plus the pair around it.
  EXPECT_EQ(CCSVWriteHandle::FormatLine(Row({"", "\"", "ダ\"ブル"})),
            "\"\",\"\"\"\",\"ダ\"\"ブル\"");

  CCSVWriteHandle csv;
  csv.Add(Row({"a"}));
  csv.Add(Row({}));
  const std::string path = wavro::test::TestPath("out.csv");
  // Longer than the 7 bytes saved next, so a file that was not truncated would show.
  WriteFile(path, "old contents that are longer");
  EXPECT_TRUE(csv.SaveFile(path));
  EXPECT_EQ(ReadFile(path), "\"a\"\r\n\r\n");
  EXPECT_FALSE(csv.SaveFile(wavro::test::TestPath("no/such/folder/out.csv")));
}

using JotterFiles = JotterTest;

TEST_F(JotterFiles, SaveAsWritesTheListInDisplayOrderAndOpenReadsItBackReversed) {
  AddRow({"10:00:00", "deleted later"});
  AddRow({"10:00:01", "a,b"});
  AddRow({"10:00:02", "he said \"hi\""});
  // New rows go on top, so position 2 is the row added first.
  List().DeleteItem(2);
  const std::string path = wavro::test::TestPath("log");
  nextFile = path;
  frame->RunCommand(ID_MENU_SAVEAS);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].open);
  EXPECT_EQ(dialogs[0].flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  EXPECT_EQ(dialogs[0].filter, "");
  EXPECT_EQ(dialogs[0].defExt, "");
  EXPECT_EQ(dialogs[0].fileName, "");
  EXPECT_EQ(ReadFile(path), "\"10:00:02\",\"he said \"\"hi\"\"\"\r\n\"10:00:01\",\"a,b\"\r\n");

  frame->RunCommand(ID_MENU_OPEN);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(dialogs[1].open);
  EXPECT_EQ(dialogs[1].flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  // Save wrote 10:00:02 first; Open puts each row it reads on top, which turns the order round.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10:00:01", "10:00:02"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"a,b", "he said \"hi\""}));
  // Three rows added and two loaded; deleting items takes nothing out of the store.
  EXPECT_EQ(view->GetStoreSize(), 5);  // loading appends to the store
  EXPECT_TRUE(messages.empty());
}

TEST_F(JotterFiles, AnEmptyListSavesZeroBytesAndAnEmptyContentSurvives) {
  const std::string path = wavro::test::TestPath("empty.csv");
  nextFile = path;
  frame->RunCommand(ID_MENU_SAVEAS);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  AddRow({"10:00:00", ""});
  frame->RunCommand(ID_MENU_SAVEAS);
  EXPECT_EQ(ReadFile(path), "\"10:00:00\",\"\"\r\n");
  frame->RunCommand(ID_MENU_OPEN);
  EXPECT_EQ(Column(1), std::vector<std::string>{""});
  // The quoted empty content must come back as a field: Copy raises an exception for a row with
  // fewer than two.
  EXPECT_EQ(view->GetRow(static_cast<INT_PTR>(List().GetItemData(0))).GetSize(), 2);
}

// A line that gives no field (an empty one, a quoted field with a stray character after it)
// makes no row; the rows before and after it are read, and the list is replaced only then.
TEST_F(JotterFiles, LinesThatGiveNoFieldAreSkippedAndTheRowsAroundThemLoad) {
  AddRow({"t", "replaced"});
  const std::string path = wavro::test::TestPath("gap.csv");
  WriteFile(path, "\"1\",\"a\"\r\n\r\n\"2\",\"b\"\r\n\"a\"x\r\n\"3\",\"c\"\r\n");
  nextFile = path;
  frame->RunCommand(ID_MENU_OPEN);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Column(1), (std::vector<std::string>{"c", "b", "a"}));
}

// A text with line breaks is saved on one line and loads back as it was, with its time; every
// other text keeps its bytes.
TEST_F(JotterFiles, LineBreaksInsideATextSurviveSavingAndLoading) {
  const std::vector<std::string> texts = {"a\r\nb",    "\r\n",          "c\r\\\nd",
                                          "e\rf\ng\\", "C:\\new\\r\\n", "end\r"};
  for (std::size_t i = 0; i < texts.size(); ++i) AddRow({"10:00:0" + std::to_string(i), texts[i]});
  const std::string path = wavro::test::TestPath("breaks.csv");
  nextFile = path;
  frame->RunCommand(ID_MENU_SAVEAS);
  const std::string bytes = ReadFile(path);
  std::size_t lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, texts.size()) << bytes;

  frame->RunCommand(ID_MENU_OPEN);
  EXPECT_EQ(Column(1), texts);  // the saved order reversed: the first row added is on top again
  EXPECT_EQ(Column(0).front(), "10:00:00");
  EXPECT_TRUE(messages.empty());
}

// Save As writes a new file and gives it the name only when it is complete: a full disk (here a
// file-size limit), a device or a pipe leave what was there as it was, and the framework's
// file error box says what failed. A pipe does not keep the window waiting.
TEST_F(JotterFiles, ASaveThatFailsKeepsTheOldFileAndSaysWhy) {
  for (int i = 0; i < 3000; ++i) AddRow({"10:00:00", std::string(100, 'x')});
  const std::string folder = wavro::test::TestPath("saves");
  std::filesystem::create_directories(folder);
  const std::string old = folder + "/log.csv";
  WriteFile(old, "\"09:00:00\",\"the old log\"\r\n");
  const std::string fifo = folder + "/pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  nextFile = old;
  frame->RunCommand(ID_MENU_SAVEAS);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(messages, std::vector<std::string>{"Disk full while accessing " + old + ".\n" +
                                               std::strerror(EFBIG)});
  EXPECT_EQ(ReadFile(old), "\"09:00:00\",\"the old log\"\r\n");

  for (const std::string& path : {std::string("/dev/full"), fifo}) {
    SCOPED_TRACE(path);
    messages.clear();
    nextFile = path;
    frame->RunCommand(ID_MENU_SAVEAS);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages, std::vector<std::string>{"Access to " + path + " was denied."});
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // nothing of the failed saves is left beside the file
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"log.csv", "pipe.csv"}));

  // and with room, the same save replaces it, keeping its permissions
  ::chmod(old.c_str(), 0640);
  messages.clear();
  nextFile = old;
  frame->RunCommand(ID_MENU_SAVEAS);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(std::filesystem::file_size(old), 3000u * 115);
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The new file beside the chosen one is named after it: a name near the file system's limit
// (255 bytes) is saved all the same.
TEST_F(JotterFiles, ANameNearTheLimitIsSaved) {
  AddRow({"10:00:00", "kept"});
  std::string name;
  while (name.size() < 246) name += "ログ";
  name += ".csv";
  const std::string path = wavro::test::TestPath(name);
  nextFile = path;
  frame->RunCommand(ID_MENU_SAVEAS);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(ReadFile(path), "\"10:00:00\",\"kept\"\r\n");
}

TEST_F(JotterFiles, CancelledUnreadableAndMissingFilesLeaveTheListAsItWas) {
  AddRow({"t", "kept"});
  nextFile.reset();
  frame->RunCommand(ID_MENU_OPEN);
  frame->RunCommand(ID_MENU_SAVEAS);
  EXPECT_EQ(Column(1), std::vector<std::string>{"kept"});
  // The load fails before the list is cleared, so the row stays.
  nextFile = wavro::test::TestPath("missing.csv");
  frame->RunCommand(ID_MENU_OPEN);
  EXPECT_EQ(Column(1), std::vector<std::string>{"kept"});
  EXPECT_FALSE(std::filesystem::exists(*nextFile));
  nextFile = wavro::test::TestPath("folder");
  std::filesystem::create_directory(*nextFile);
  EXPECT_FALSE(CCSVHandle().LoadFile(*nextFile, 10));
  EXPECT_TRUE(messages.empty());
}

// Reading a pipe or a device would wait for data forever: they get the framework's error box,
// from the list's Open and from the document's.
TEST_F(JotterFiles, APipeOrADeviceIsNotReadAndGetsTheErrorBox) {
  AddRow({"t", "kept"});
  const std::string fifo = wavro::test::TestPath("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    messages.clear();
    nextFile = path;
    frame->RunCommand(ID_MENU_OPEN);
    EXPECT_EQ(messages, std::vector<std::string>{"Access to " + path + " was denied."});
    EXPECT_EQ(Column(1), std::vector<std::string>{"kept"});
    messages.clear();
    frame->RunCommand(ID_FILE_OPEN);
    EXPECT_EQ(messages, std::vector<std::string>{"Failed to open document."});
    EXPECT_EQ(frame->GetWindowText(), "Jotter");
  }
}

}  // namespace
