/*
 * Checks the Windows calls for time, program path, temporary folder and system language. Their
 * inputs are steered through testing setters or environment variables, both process-wide, so a
 * test has to undo its changes before the next one runs. ScopedEnv does this for the variables; an
 * empty value undoes a setter.
 */
#include "platform/win/winbase.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace {

// Sets or clears environment variables for one test and puts the old values back after it.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves the old value; a second save would record the test's own
    // value and restore that. A null value clears the variable.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty optional means the variable was unset before, so it is unset again, not set to "".
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(TimeGetTime, SubstitutedClockWrapsAndEmptyRestoresTheRealOne) {
  DWORD fake = 0xFFFFFFF0u;
  // The source reads fake by reference, so changing fake moves the clock; it must be replaced
  // before fake goes out of scope.
  SetTimeGetTimeSourceForTesting([&] { return fake; });
  const DWORD before = timeGetTime();
  fake += 0x20;  // past the top of the counter
  const DWORD after = timeGetTime();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  EXPECT_EQ(after, 0x10u);
  // Unsigned subtraction survives the wrap: 0x10 - 0xFFFFFFF0 is 0x20 in 32 bits.
  EXPECT_EQ(static_cast<DWORD>(after - before), 0x20u);

  SetTimeGetTimeSourceForTesting({});
  const DWORD real1 = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const DWORD real2 = timeGetTime();
  EXPECT_GE(static_cast<DWORD>(real2 - real1), 30u);
  EXPECT_LT(static_cast<DWORD>(real2 - real1), 60000u);
}

TEST(GetModuleFileName, GivesTheProgramAndHonoursTheTestingOverride) {
  char buf[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(std::string(buf, n), (wavro::test::ProgramDir() / "platform_win_tests").string());

  SetModuleFileNameForTesting("/opt/app/Wavro");
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, MAX_PATH), 14u);
  EXPECT_STREQ(buf, "/opt/app/Wavro");

  // Too small: cut to size - 1 characters, and the size is returned.
  char small[5];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
  EXPECT_STREQ(small, "/opt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // An empty name ends the override, so the length is that of the real program path again.
  SetModuleFileNameForTesting("");
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, MAX_PATH), n);
}

TEST(GetTempPath, EndsInASeparatorAndFollowsTmpdir) {
  ScopedEnv env;
  char buf[MAX_PATH];
  env.Set("TMPDIR", nullptr);
  EXPECT_EQ(GetTempPathA(MAX_PATH, buf), 5u);
  EXPECT_STREQ(buf, "/tmp/");

  const std::string dir = wavro::test::TestDir().string();
  env.Set("TMPDIR", dir.c_str());
  // One more than the folder name, for the separator that is added.
  EXPECT_EQ(GetTempPathA(MAX_PATH, buf), dir.size() + 1);
  EXPECT_EQ(std::string(buf), dir + "/");

  env.Set("TMPDIR", "relative/dir");  // not a usable folder name
  EXPECT_EQ(GetTempPathA(MAX_PATH, buf), 5u);

  char small[3] = "xy";
  EXPECT_EQ(GetTempPathA(sizeof small, small), 6u);  // the size needed, with the zero
  EXPECT_STREQ(small, "xy");                         // nothing written
}

TEST(GetSystemDefaultLangID, JapaneseOnlyForTheJaLanguage) {
  // The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides. Its language part must
  // be exactly "ja" for 0x0411; anything else, or no value at all, gives 0x0409.
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    WORD expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
      {nullptr, nullptr, "ja", 0x0411},
      {nullptr, nullptr, "en_US.UTF-8", 0x0409},
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "C", 0x0409},
      {nullptr, nullptr, "jav_ID", 0x0409},             // Javanese, not Japanese
      {"en_GB.UTF-8", nullptr, "ja_JP.UTF-8", 0x0409},  // LC_ALL wins
      {"ja_JP.eucJP", nullptr, "en_US", 0x0411},
      {nullptr, "ja_JP.UTF-8", "en_US", 0x0411},  // then LC_MESSAGES
      {"", "", "ja_JP@x", 0x0411},                // empty ones are skipped
  };
  for (const Case& c : cases) {
    // Made anew for each case, and all three variables are set or cleared, so neither the
    // machine's locale nor the previous case has a say.
    ScopedEnv env;
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    EXPECT_EQ(GetSystemDefaultLangID(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}
