// Whole conversions into the program's own encoders on a disk that fills up while the end of the
// file is written: every family reports its error number instead of a success.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/control/cconversionjob.h"
#include "converter/control/cheadlesshost.h"
#include "converter/control/cjobadapters.h"
#include "converter/control/tests/conversionfakes.h"
#include "converter/encoding/cencgogo.h"
#include "converter/encoding/cencwmvwma.h"
#include "converter/encoding/cwavefileacm.h"
#include "platform/acm/acmchoose.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/win/diaglog.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::test::TestPath;
using wavro::test::ToneDecoder;

constexpr int kRate = 44100;
constexpr int kSeconds = 2;

// The job with the program's encoders; the codec manager's chooser keeps the decoder's PCM.
struct Converter {
  Converter() {
    app.SetRegistryKey("TARN");
    host.SetWavFormatChooser([](ACMFORMATCHOOSEA& afc) {
      const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
      return wavro::acm::AnswerFormatChoose(afc, pcm);
    });
    CConversionParts parts;
    parts.makeDecoder = [] { return std::make_unique<ToneDecoder>(1024, 12000); };
    parts.SetEncoders(std::make_unique<CJobWavWriterOf<CWaveFileACM>>(),
                      std::make_unique<CJobMp3EncoderOf<CEncGOGO>>(),
                      std::make_unique<CJobWmaWriterOf<CEncWMVWMA>>());
    job = std::make_unique<CConversionJob>(host, host, std::move(parts), CAudioInfo::Role::Copy);
  }

  // The error number the conversion ended with.
  int Convert(int type, const std::string& output) {
    job->OnConversion(TestPath("tone.flac"), output, type);
    return job->LastErrorNumber();
  }

  CWinApp app{"Wavro"};
  CHeadlessHost host;
  std::unique_ptr<CConversionJob> job;
};

struct Family {
  int type;
  const char* file;
  int error;  // when the disk is full
};

const Family kFamilies[] = {
    {kOutputWav, "out.wav", 901},
    {kOutputMp3, "out.mp3", 901},
    {kOutputLayer3Wav, "out.wav", 901},
    {kOutputWma, "out.wma", 809},
};

// The size of the family's complete file for the tone.
std::uintmax_t FullSize(const Family& f) {
  Converter c;
  const std::string path = TestPath(std::string("full-") + f.file);
  EXPECT_EQ(c.Convert(f.type, path), 0);
  return std::filesystem::file_size(path);
}

// In the child of a death test: converts into path and tells what the layers below logged, then
// the error number.
[[noreturn]] void ConvertAndTell(const Family& f, const std::string& path) {
  wavro::diag::SetSink(
      [](const std::string& line) { std::fprintf(stderr, "log %s\n", line.c_str()); });
  Converter c;
  std::fprintf(stderr, "error %d\n", c.Convert(f.type, path));
  std::fflush(stderr);
  std::_Exit(0);
}

// The file may not grow to its last byte: the end that the close writes does not fit.
[[noreturn]] void ConvertUnderSizeLimit(const Family& f, std::uintmax_t limit) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit r{limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &r) != 0) std::_Exit(3);
  ConvertAndTell(f, TestPath(f.file));
}

TEST(ConversionJobFullDiskDeathTest, TheCloseThatDoesNotFitIsEachFamilysWriteError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.file);
    const std::uintmax_t size = FullSize(f);
    ASSERT_GT(size, 4096u);
    // with the system's reason in the log, as the detail of the failure
    EXPECT_EXIT(ConvertUnderSizeLimit(f, size - 1), ::testing::ExitedWithCode(0),
                std::string(std::strerror(EFBIG)) + ".*error " + std::to_string(f.error));
  }
}

// A file system of its own, in a mount namespace of its own so that it goes with the process.
bool MountSmallDisk(const std::string& folder, std::uintmax_t bytes) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "size=" + std::to_string(bytes);
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool CanMountSmallDisks() {
  const std::string folder = TestPath("probe");
  std::filesystem::create_directories(folder);
  const pid_t child = fork();
  if (child == 0) std::_Exit(MountSmallDisk(folder, 65536) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

[[noreturn]] void ConvertOnSmallDisk(const Family& f, std::uintmax_t bytes) {
  const std::string folder = TestPath("disk");
  std::filesystem::create_directories(folder);
  if (!MountSmallDisk(folder, bytes)) std::_Exit(3);
  ConvertAndTell(f, folder + "/" + f.file);
}

// The same on a real file system that has one page less than the file needs.
TEST(ConversionJobFullDiskDeathTest, AFullFileSystemGivesEachFamilysWriteError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!CanMountSmallDisks()) GTEST_SKIP() << "no file system can be mounted here";
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.file);
    const std::uintmax_t pages = (FullSize(f) + 4095) / 4096;
    EXPECT_EXIT(ConvertOnSmallDisk(f, (pages - 1) * 4096), ::testing::ExitedWithCode(0),
                std::string(std::strerror(ENOSPC)) + ".*error " + std::to_string(f.error));
  }
}

}  // namespace
