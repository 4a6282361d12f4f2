#pragma once
// Runs a stretch of a test under a given system language and restores the old one after it.

#include <cstdlib>
#include <optional>
#include <string>

namespace wavro::test {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* locale) {
    if (const char* old = std::getenv("LC_ALL")) m_old = old;
    ::setenv("LC_ALL", locale, 1);
  }
  ~ScopedLocale() {
    if (m_old)
      ::setenv("LC_ALL", m_old->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::optional<std::string> m_old;
};

inline constexpr const char* kJapanese = "ja_JP.UTF-8";
inline constexpr const char* kEnglish = "en_US.UTF-8";

}  // namespace wavro::test
