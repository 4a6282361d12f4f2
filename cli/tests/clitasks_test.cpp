/*
 * Checks how a command line becomes conversion tasks and output paths, without converting
 * anything. PlanTasks turns the options (named inputs, listed inputs, output, recursion) into a
 * plan of tasks. ResolveOutputs then takes that plan, an output type and a callback that tells
 * audio from other files, and settles final names, collisions and files that are not audio.
 * FinalOutputPath and TasksConflict are checked on their own results. The inputs are one-byte
 * files below TestDir(), since only names, places and source marks matter here.
 */
#include "cli/clitasks.h"

#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace fs = std::filesystem;
using wavro::test::TestDir;

namespace {

// The parent folders come first because an ofstream does not create them and would fail without a
// word. The temporary stream closes at the end of its statement, so the file is complete when this
// returns.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(CliTasks, OutputNamingFollowsTheJob) {
  // Types 0 and 1 both give .wav, 2 gives .mp3 and 3 gives .wma. With no output given, the name
  // gains "_conv" only when the input already has the type's extension in any case: a.WAV with
  // type 0 becomes a_conv.wav, while song.flac with type 1 becomes plain song.wav. A given output
  // keeps its folder and stem but loses its extension, so out.txt becomes out.wma.
  const struct {
    const char* input;
    const char* output;
    int type;
    const char* expected;
  } cases[] = {
      {"C:\\m\\song.mp3", "", 2, "C:\\m\\song_conv.mp3"},
      {"C:\\m\\a.WAV", "", 0, "C:\\m\\a_conv.wav"},
      {"C:\\m\\a.flac", "D:\\x\\out.txt", 3, "D:\\x\\out.wma"},
      {"/music/song.mp3", "", 2, "/music/song_conv.mp3"},
      {"/music/song.flac", "", 1, "/music/song.wav"},
      {"/music/song.flac", "/out/x.mp3", 0, "/out/x.wav"},
      {"/music/a.Wma", "", 3, "/music/a_conv.wma"},
      {"/music/noext", "", 2, "/music/noext.mp3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FinalOutputPath(c.input, c.output, c.type), c.expected) << c.input;
}

TEST(CliTasks, FolderIsSortedWithoutCaseAndRecursionRecreatesStructure) {
  const fs::path in = TestDir() / "in";
  // A.wav and a.WAV are two files only on a case-sensitive file system; the count of three below
  // relies on that.
  for (const char* name : {"b.wav", "A.wav", "a.WAV", "sub/c.wav", "sub/deeper/d.wav"})
    Touch(in / name);

  CliOptions o;
  o.inputs = {in.string()};
  auto plan = PlanTasks(o);
  ASSERT_EQ(plan.error, "");
  ASSERT_EQ(plan.tasks.size(), 3u);
  EXPECT_EQ(fs::path(plan.tasks[0].input).filename(), "A.wav");
  EXPECT_EQ(fs::path(plan.tasks[1].input).filename(), "a.WAV");
  EXPECT_EQ(fs::path(plan.tasks[2].input).filename(), "b.wav");
  // An empty output means none was asked for; FinalOutputPath then names the result beside the
  // input.
  for (const auto& t : plan.tasks) EXPECT_EQ(t.output, "");

  o.recursive = true;
  o.output = (TestDir() / "out").string();
  plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 5u);
  // The planned output still carries the input's extension, .wav here. Only the later naming step
  // puts the type's extension in its place.
  EXPECT_EQ(plan.tasks[3].output, (TestDir() / "out/sub/c.wav").string());
  EXPECT_EQ(plan.tasks[4].output, (TestDir() / "out/sub/deeper/d.wav").string());
  EXPECT_EQ(plan.tasks[4].outputFolder, (TestDir() / "out/sub/deeper").string());
}

TEST(CliTasks, RecursionLeavesOutAnOutputFolderInsideTheInput) {
  const fs::path in = TestDir() / "in";
  Touch(in / "a.wav");
  Touch(in / "sub/b.wav");
  Touch(in / "out/a.mp3");  // what an earlier run wrote
  CliOptions o;
  o.inputs = {in.string()};
  o.recursive = true;
  o.output = (in / "out").string();
  const auto plan = PlanTasks(o);
  // Without the exclusion, out/a.mp3 would be a third task, and each further run would convert its
  // own results again.
  ASSERT_EQ(plan.tasks.size(), 2u);
  EXPECT_EQ(plan.tasks[0].input, (in / "a.wav").string());
  EXPECT_EQ(plan.tasks[1].input, (in / "sub/b.wav").string());
}

// A run that was killed leaves its half-written temporary file; the next run of the folder
// must not take it for an input.
TEST(CliTasks, AListingLeavesOutTheTemporaryFilesOfOutputs) {
  const fs::path in = TestDir() / "left";
  // Only names of the full shape are dropped: a leading dot, the output's name, six characters,
  // then .part. "b.part" has no leading dot, ".x.part" has no six-character piece and "short" has
  // five, so all three stay inputs.
  for (const char* name : {"a.flac", ".a.mp3.VKPFxc.part", "sub/.b c.wav.q9Z0aB.part", ".hidden",
                           "b.part", ".x.part", ".y.mp3.short.part"})
    Touch(in / name);
  CliOptions o;
  o.inputs = {in.string()};
  o.recursive = true;
  const auto plan = PlanTasks(o);
  std::vector<std::string> names;
  for (const auto& t : plan.tasks) names.push_back(fs::path(t.input).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", ".x.part", ".y.mp3.short.part", "a.flac",
                                             "b.part"}));
}

// The same file named twice, however spelled, writes one output: the second is a collision,
// and with -j the two wait for each other.
TEST(CliTasks, TasksOfOneFileConflictWhateverTheirSpelling) {
  const fs::path dir = TestDir() / "spell";
  Touch(dir / "b.flac");
  Touch(dir / "c.flac");
  CliPlan plan;
  // The tasks are built by hand so that each spelling reaches ResolveOutputs untouched. No folder
  // "sub" is created, so the file system cannot open the second spelling; the ".." has to be
  // folded in the path itself.
  for (const std::string& in :
       {(dir / "b.flac").string(), (dir / "sub/../b.flac").string(), (dir / "./c.flac").string()}) {
    CliTask t;
    t.input = in;
    plan.tasks.push_back(t);
  }
  ResolveOutputs(plan, 0, [](const std::string&) { return true; });
  ASSERT_EQ(plan.tasks.size(), 3u);
  EXPECT_TRUE(TasksConflict(plan.tasks[0], plan.tasks[1]));
  // The field holds the input that won the output, not the output's path; empty means no
  // collision.
  EXPECT_EQ(plan.tasks[1].collidesWith, plan.tasks[0].input);
  EXPECT_FALSE(TasksConflict(plan.tasks[0], plan.tasks[2]));
  EXPECT_EQ(plan.tasks[2].collidesWith, "");
}

// Every output of a run keeps off every input of the run: the "_conv" name, then a number. Files
// that are not audio take no part, and an earlier output of an input of this run is no input.
TEST(CliTasks, OutputsKeepOffEveryInputOfTheRun) {
  struct Case {
    const char* what;
    int type;
    std::vector<std::string> files;  // listed files of one folder; "name=mark" carries a mark
    std::vector<std::string> named;  // named on the command line
    // input -> output file name ("-" not audio, "x" left out, "!" a collision)
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // In the first row song.mp3 would become song.wav, which is an input. song.wav needs a "_conv"
  // name in any case and gets song_conv.wav, so song.mp3 takes song_conv2.wav although it is
  // listed first. Numbers only keep outputs off inputs: two audio inputs wanting one free name, as
  // s.flac and s.ogg do, collide instead.
  const Case cases[] = {
      {"another input's name",
       0,
       {"song.mp3", "song.wav"},
       {},
       {{"song.mp3", "song_conv2.wav"}, {"song.wav", "song_conv.wav"}}},
      {"two inputs of the output type",
       2,
       {"a.flac", "a.mp3", "b.mp3", "b.ogg"},
       {},
       {{"a.flac", "a_conv2.mp3"},
        {"a.mp3", "a_conv.mp3"},
        {"b.mp3", "b_conv.mp3"},
        {"b.ogg", "b_conv2.mp3"}}},
      {"a _conv name that is an input too",
       0,
       {"a.flac", "a.wav", "a_conv.wav"},
       {},
       {{"a.flac", "a_conv3.wav"}, {"a.wav", "a_conv2.wav"}, {"a_conv.wav", "a_conv_conv.wav"}}},
      {"sidecars",
       2,
       {"album.cue", "album.flac", "song.flac", "song.lrc", "x.txt"},
       {},
       {{"album.cue", "-"},
        {"album.flac", "album.mp3"},
        {"song.flac", "song.mp3"},
        {"song.lrc", "-"},
        {"x.txt", "x.mp3"}}},
      {"two audio inputs of one output",
       2,
       {"s.flac", "s.ogg"},
       {},
       {{"s.flac", "s.mp3"}, {"s.ogg", "!"}}},
      {"an earlier run's outputs",
       2,
       {"a.flac", "a.mp3=a.flac", "b.mp3", "b_conv.mp3=b.mp3", "c.mp3=gone.flac"},
       {},
       {{"a.flac", "a.mp3"},
        {"a.mp3", "x"},
        {"b.mp3", "b_conv.mp3"},
        {"b_conv.mp3", "x"},
        {"c.mp3", "c_conv.mp3"}}},
      {"a named file that is not audio names nothing",
       2,
       {},
       {"song.lrc", "song.flac"},
       {{"song.lrc", "song.mp3"}, {"song.flac", "song.mp3"}}},
      {"a named file counts whatever its mark",
       2,
       {"a.flac"},
       {"a.mp3=a.flac"},
       {{"a.flac", "a_conv2.mp3"}, {"a.mp3", "a_conv.mp3"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each row keeps one row's files out of the next row's listing.
    const fs::path dir = TestDir() / ("plan" + std::to_string(n++));
    auto make = [&](const std::string& spec) {
      const std::string name = spec.substr(0, spec.find('='));
      Touch(dir / name);
      // The mark is an extended attribute naming the source file, so the file must exist before it
      // is set, on a file system that supports such attributes. "a.mp3=a.flac" is left out because
      // a.flac is in the run; "c.mp3=gone.flac" stays an input because its source is not.
      if (spec.find('=') != std::string::npos) {
        const std::string mark = spec.substr(spec.find('=') + 1);
        EXPECT_EQ(::setxattr((dir / name).c_str(), kSourceMark, mark.data(), mark.size(), 0), 0);
      }
    };
    CliOptions o;
    for (const auto& f : c.files) make(f);
    for (const auto& f : c.named) {
      make(f);
      o.inputs.push_back((dir / f.substr(0, f.find('='))).string());
    }
    // The folder goes in front of the named files. A row with no listed files must not pass it, or
    // its named files would be found by the listing too.
    if (!c.files.empty()) o.inputs.insert(o.inputs.begin(), dir.string());
    CliPlan plan = PlanTasks(o);
    const std::vector<std::string> textFiles{".cue", ".lrc", ".txt"};
    // The callback judges by extension alone. In the sidecars row x.txt still gets x.mp3 although
    // the callback would refuse it, because no other input wants that name; album.cue and song.lrc
    // do share theirs with audio.
    ResolveOutputs(plan, c.type, [&](const std::string& path) {
      return std::find(textFiles.begin(), textFiles.end(), fs::path(path).extension()) ==
             textFiles.end();
    });
    std::vector<std::pair<std::string, std::string>> got;
    // Results are gathered in the order of the expectations, so the plan's own order is not
    // compared here. An input with no task keeps the "x".
    for (const auto& e : c.expected) {
      const auto t = std::find_if(plan.tasks.begin(), plan.tasks.end(), [&](const CliTask& task) {
        return fs::path(task.input).filename() == e.first;
      });
      std::string out = "x";
      if (t != plan.tasks.end())
        out = t->notAudio                ? "-"
              : !t->collidesWith.empty() ? "!"
                                         : fs::path(t->finalOutput).filename().string();
      got.emplace_back(e.first, out);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// Several folders with -o keep their own names there, as cp -r does; a list keeps the folders
// of its relative names.
TEST(CliTasks, FolderNamesAndListedFoldersAreKeptUnderTheOutput) {
  Touch(TestDir() / "Artist A/Album/01.flac");
  Touch(TestDir() / "Artist B/Album/01.flac");
  CliOptions o;
  // The second folder ends in a slash, for which std::filesystem's filename() is empty; its name
  // must still appear under the output.
  o.inputs = {(TestDir() / "Artist A").string(), (TestDir() / "Artist B/").string()};
  o.recursive = true;
  o.output = (TestDir() / "out").string();
  CliPlan plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 2u);
  EXPECT_EQ(plan.tasks[0].output, (TestDir() / "out/Artist A/Album/01.flac").string());
  EXPECT_EQ(plan.tasks[1].output, (TestDir() / "out/Artist B/Album/01.flac").string());

  o.inputs.clear();
  // A relative name keeps its folders, an absolute one only its file name, and "../up.flac" loses
  // the ".." so that it cannot land outside the output folder. The fourth has the shape of a
  // temporary file and is dropped, leaving three tasks.
  o.listed = {"./Artist A/Album/01.flac", (TestDir() / "Artist B/Album/01.flac").string(),
              "../up.flac", "Artist A/Album/.01.flac.ab12cd.part"};
  plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 3u);
  EXPECT_EQ(plan.tasks[0].output, (TestDir() / "out/Artist A/Album/01.flac").string());
  EXPECT_EQ(plan.tasks[1].output, (TestDir() / "out/01.flac").string());
  EXPECT_EQ(plan.tasks[2].output, (TestDir() / "out/up.flac").string());
  for (const auto& t : plan.tasks) EXPECT_TRUE(t.listed);

  // folders of a list keep their path too, as the files in them would
  o.listed = {(TestDir() / "Artist A/Album").string()};
  plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(plan.tasks[0].output, (TestDir() / "out/Album/01.flac").string());
  const fs::path cwd = fs::current_path();
  fs::current_path(TestDir());
  o.listed = {"Artist A/Album", "./Artist B/Album/"};
  o.recursive = false;
  plan = PlanTasks(o);
  // The working folder belongs to the whole process, so it is restored before the assertion below,
  // which returns early when it fails.
  fs::current_path(cwd);
  ASSERT_EQ(plan.tasks.size(), 2u);
  EXPECT_EQ(plan.tasks[0].output, (TestDir() / "out/Artist A/Album/01.flac").string());
  EXPECT_EQ(plan.tasks[1].output, (TestDir() / "out/Artist B/Album/01.flac").string());
}

TEST(CliTasks, OutputIsAFileForOneInputAndAFolderForMany) {
  Touch(TestDir() / "a.flac");
  Touch(TestDir() / "b.flac");
  CliOptions o;
  o.inputs = {(TestDir() / "a.flac").string()};
  o.output = (TestDir() / "single.mp3").string();
  auto plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(plan.tasks[0].output, o.output);

  // The trailing slash alone makes this a folder, though none exists yet; without it, as above,
  // the path is taken as the output file.
  o.output = (TestDir() / "dir/").string();
  plan = PlanTasks(o);
  EXPECT_EQ(plan.tasks[0].output, (TestDir() / "dir/a.flac").string());

  o.inputs.push_back((TestDir() / "b.flac").string());
  o.output = (TestDir() / "a.flac").string();  // an existing file cannot hold two outputs
  plan = PlanTasks(o);
  // The plan is refused whole, with an error and no tasks, so nothing can be converted from half
  // of it.
  EXPECT_NE(plan.error, "");
  EXPECT_TRUE(plan.tasks.empty());
}

TEST(CliTasks, MissingInputStaysATaskForTheJobToReport) {
  CliOptions o;
  o.inputs = {(TestDir() / "nothing-here.flac").string()};
  const auto plan = PlanTasks(o);
  // Planning neither drops the missing file nor sets an error for it, so the failure can be
  // reported for that one file.
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(plan.tasks[0].input, o.inputs[0]);
}

}  // namespace
