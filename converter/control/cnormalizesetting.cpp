/*
 * Keeps the choice of loudness normalisation in the profile store and words its outcome for the
 * viewer. Typed and stored targets are both read by ParseTarget, and TargetText gives the one form
 * that is stored and shown, so a target that ParseTarget accepted reads back as the same value.
 */
#include "converter/control/cnormalizesetting.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/cinicreate.h"
#include "common/localtext.h"

namespace {

constexpr const char* kSection = "data";
constexpr const char* kEntryOn = "Normalize";
constexpr const char* kEntryTarget = "NormalizeTarget";

// Numbers are written and read without the locale: a decimal comma must not reach the store.
std::string Decimal(double value, int digits) {
  char text[32];
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  // to_chars writes no terminating null; the length comes from its end pointer.
  return std::string(text, written.ptr);
}

// The sign is always shown: 2.5 gives "+2.5" and -3 gives "-3.0".
std::string Db(double db) {
  return (db >= 0 ? "+" : "") + Decimal(db, 1);
}

}  // namespace

CNormalizeSetting CNormalizeSetting::Load() {
  CNormalizeSetting s;
  s.on = ProfileGetInt(kSection, kEntryOn, 0) != 0;
  s.target = ParseTarget(ProfileGetString(kSection, kEntryTarget, "")).value_or(s.target);
  return s;
}

void CNormalizeSetting::Save() const {
  ProfileWriteInt(kSection, kEntryOn, on ? 1 : 0);
  ProfileWriteString(kSection, kEntryTarget, TargetText(target));
}

std::optional<double> CNormalizeSetting::ParseTarget(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  std::size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  std::string number = text.substr(begin, end - begin + 1);
  // Only the first comma becomes a point: "-1,4,0" turns into "-1.4,0" and is refused below,
  // because reading stops at the second comma.
  if (const std::size_t comma = number.find(','); comma != std::string::npos) number[comma] = '.';
  // from_chars takes no plus sign.
  if (number.size() > 1 && number[0] == '+') number.erase(0, 1);
  double value = 0;
  const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
  if (read.ec != std::errc() || read.ptr != number.data() + number.size()) return std::nullopt;
  // from_chars also reads "nan" and "inf", and a NaN would pass both range comparisons below.
  if (!std::isfinite(value)) return std::nullopt;
  // Rounding comes before the range check: -70.04 becomes -70 and is accepted, -70.06 becomes
  // -70.1 and is refused.
  value = std::round(value * 10) / 10;
  if (value < kLowestTarget || value > kHighestTarget) return std::nullopt;
  return value == 0 ? 0.0 : value;  // no "-0"
}

std::string CNormalizeSetting::TargetText(double target) {
  // Works in whole tenths: -16 gives -160, with no remainder by 10, so "-16"; -23.5 gives -235, so
  // "-23.5". A value such as -0.04 rounds to zero and would otherwise print as "-0".
  const double tenths = std::round(target * 10);
  if (tenths == 0) return "0";
  return std::fmod(tenths, 10) == 0 ? Decimal(tenths / 10, 0) : Decimal(tenths / 10, 1);
}

std::string NormalizeNote(const wavro::loudness::Measurement& measured, const NormalizeGain& gain,
                          double target) {
  const std::string to = CNormalizeSetting::TargetText(target) + " LUFS";
  if (!std::isfinite(measured.integrated))
    return LocalText("ラウドネス正規化 (" + to + "): 無音のため、ゲインは掛けていません",
                     "Loudness normalised to " + to + ": silence, no gain applied");
  // The linear peak in decibels: 1.0 gives 0 and 0.5 about -6.0. Zero has no logarithm, so it
  // becomes minus infinity, which gets its own text below.
  const double peak = measured.truePeak > 0 ? 20 * std::log10(measured.truePeak) : -HUGE_VAL;
  const std::string loudness = Decimal(measured.integrated, 1) + " LUFS";
  const std::string peakText = std::isfinite(peak) ? Decimal(peak, 1) + " dBTP" : "-inf dBTP";
  const std::string db = Db(gain.gainDb) + " dB";
  if (gain.limited)
    return LocalText("ラウドネス正規化 (" + to + "): 測定値 " + loudness + "、トゥルーピーク " +
                         peakText + "、ゲイン " + db +
                         " (トゥルーピークを -1 dBTP 以下に抑えるため下げました)",
                     "Loudness normalised to " + to + ": measured " + loudness + ", true peak " +
                         peakText + ", gain " + db + " (lowered to keep the true peak at -1 dBTP)");
  return LocalText("ラウドネス正規化 (" + to + "): 測定値 " + loudness + "、トゥルーピーク " +
                       peakText + "、ゲイン " + db,
                   "Loudness normalised to " + to + ": measured " + loudness + ", true peak " +
                       peakText + ", gain " + db);
}
