/*
 * Checks the plan made from inputs and options: which files become tasks, what their outputs are
 * called and which tasks may not overlap. Most tests build a small tree under TestDir, call
 * PlanTasks and compare paths. The conflict test fills a plan by hand and resolves it first, since
 * TasksConflict needs the keys that ResolveOutputs sets. Nothing is converted.
 */
#include "cli/clitasks.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace fs = std::filesystem;
using wavro::test::TestDir;

namespace {

// The parent folders come first because an ofstream does not create them. The content is one
// letter, not audio, which is enough where only names and paths are compared.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(CliTasks, OutputNamingFollowsTheJob) {
  // Types 0 and 1 both give .wav. The clash with the input ignores case, so a.WAV becomes
  // a_conv.wav. A given extension is replaced, as out.txt becomes out.wma, and a name without one
  // gets it added.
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
  // Needs a file system that tells case apart: A.wav and a.WAV must be two files, or the counts
  // below are one too low.
  const fs::path in = TestDir() / "in";
  for (const char* name : {"b.wav", "A.wav", "a.WAV", "sub/c.wav", "sub/deeper/d.wav"})
    Touch(in / name);

  CliOptions o;
  o.inputs = {in.string()};
  auto plan = PlanTasks(o);
  ASSERT_EQ(plan.error, "");
  // Without recursion the two files below sub are left out, so 3 of the 5 remain.
  ASSERT_EQ(plan.tasks.size(), 3u);
  EXPECT_EQ(fs::path(plan.tasks[0].input).filename(), "A.wav");
  EXPECT_EQ(fs::path(plan.tasks[1].input).filename(), "a.WAV");
  EXPECT_EQ(fs::path(plan.tasks[2].input).filename(), "b.wav");
  for (const auto& t : plan.tasks) EXPECT_EQ(t.output, "");

  o.recursive = true;
  o.output = (TestDir() / "out").string();
  plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 5u);
  // The path below the input folder is repeated under the output folder, without the name in
  // itself. The extension is still the input's; the output type's comes later.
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
  // If the output folder were walked as well, out/a.mp3 would be a third task and each run would
  // convert the results of the last.
  ASSERT_EQ(plan.tasks.size(), 2u);
  EXPECT_EQ(plan.tasks[0].input, (in / "a.wav").string());
  EXPECT_EQ(plan.tasks[1].input, (in / "sub/b.wav").string());
}

// A run that was killed leaves its half-written temporary file; the next run of the folder
// must not take it for an input.
TEST(CliTasks, AListingLeavesOutTheTemporaryFilesOfOutputs) {
  const fs::path in = TestDir() / "left";
  // Only the second and third names fit the temporary pattern in full. The others each miss a
  // part: b.part has no leading dot, .x.part has no unique section, and short has five letters
  // instead of six.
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

// With -j, a task that reads the file another one writes waits for it, however the two paths
// are spelled; tasks of other files run side by side.
TEST(CliTasks, TasksOfOneFileConflictWhateverTheirSpelling) {
  const fs::path dir = TestDir() / "spell";
  Touch(dir / "a.flac");
  Touch(dir / "a.wav");
  Touch(dir / "b.flac");
  CliPlan plan;
  // The second and fourth paths are other spellings of files in the same folder. The test does not
  // create sub, so the last one has to be matched by normalising its text.
  for (const std::string& in : {(dir / "a.flac").string(), (dir / "./a.wav").string(),
                                (dir / "b.flac").string(), (dir / "sub/../b.flac").string()}) {
    CliTask t;
    t.input = in;
    plan.tasks.push_back(t);
  }
  ResolveOutputs(plan, 0);  // WAV: a.flac writes the a.wav the second task reads
  // All four stay, although a.wav is the output of the first task: only files found in a listing
  // are left out, and these have listed unset.
  ASSERT_EQ(plan.tasks.size(), 4u);
  // Asked in both orders, since a conflict holds whichever of the two tasks writes.
  EXPECT_TRUE(TasksConflict(plan.tasks[0], plan.tasks[1]));
  EXPECT_TRUE(TasksConflict(plan.tasks[1], plan.tasks[0]));
  EXPECT_FALSE(TasksConflict(plan.tasks[0], plan.tasks[2]));
  EXPECT_TRUE(TasksConflict(plan.tasks[2], plan.tasks[3]));  // one output, two spellings
}

TEST(CliTasks, OutputIsAFileForOneInputAndAFolderForMany) {
  Touch(TestDir() / "a.flac");
  Touch(TestDir() / "b.flac");
  CliOptions o;
  o.inputs = {(TestDir() / "a.flac").string()};
  o.output = (TestDir() / "single.mp3").string();
  auto plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 1u);
  // The plan keeps the name as given; fitting it to the output type is left to ResolveOutputs.
  EXPECT_EQ(plan.tasks[0].output, o.output);

  // The trailing slash alone makes this a folder, though it does not exist yet, and the input's
  // file name is put inside it.
  o.output = (TestDir() / "dir/").string();
  plan = PlanTasks(o);
  EXPECT_EQ(plan.tasks[0].output, (TestDir() / "dir/a.flac").string());

  o.inputs.push_back((TestDir() / "b.flac").string());
  o.output = (TestDir() / "a.flac").string();  // an existing file cannot hold two outputs
  plan = PlanTasks(o);
  EXPECT_NE(plan.error, "");
  EXPECT_TRUE(plan.tasks.empty());
}

// A missing file does not fail the whole plan. It stays one task under the name the user typed, so
// the other inputs of a batch can still be converted.
TEST(CliTasks, MissingInputStaysATaskForTheJobToReport) {
  CliOptions o;
  o.inputs = {(TestDir() / "nothing-here.flac").string()};
  const auto plan = PlanTasks(o);
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(plan.tasks[0].input, o.inputs[0]);
}

}  // namespace
