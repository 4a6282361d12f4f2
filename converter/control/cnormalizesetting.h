#pragma once
// Whether the window normalises the loudness of what it converts, and to what level: "Normalize"
// (0 off, 1 on) and "NormalizeTarget" (LUFS as text, "-16") in section "data". A normalised
// file is measured first and then converted with the gain that brings it to the target, in place
// of the volume percent, its true peak kept under -1 dBTP.

#include <optional>
#include <string>

#include "converter/encoding/loudnessgain.h"
#include "platform/loudness/loudnessmeter.h"

class CNormalizeSetting {
 public:
  static constexpr double kLowestTarget = -70.0;
  static constexpr double kHighestTarget = 0.0;

  bool on = false;
  double target = kDefaultNormalizeLufs;

  // The stored values; a target that is missing or does not read gives the default.
  static CNormalizeSetting Load();
  void Save() const;

  // A target as the user types it: a number from -70 to 0, to a tenth ("-16", "-23.5",
  // "-14,0" as some keyboards type it); nullopt otherwise.
  static std::optional<double> ParseTarget(const std::string& text);
  // The target as it is stored and shown: "-16", "-23.5".
  static std::string TargetText(double target);
};

// The viewer's line for a normalised file: the loudness measured, its true peak and the gain
// applied, in the user interface language.
std::string NormalizeNote(const wavro::loudness::Measurement& measured, const NormalizeGain& gain,
                          double target);
