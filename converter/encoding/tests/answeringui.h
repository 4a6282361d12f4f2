#pragma once
// Answers the encoders' questions without a window: the format chooser through a function (OK on
// the offered format when there is none), message boxes into a list.

#include <string>
#include <utility>
#include <vector>

#include "converter/encoding/cencoderui.h"
#include "platform/acm/acmchoose.h"

namespace wavro::test {

class AnsweringUI : public CEncoderUI {
 public:
  explicit AnsweringUI(wavro::acm::FormatChooser choose = {}) : choose_(std::move(choose)) {}

  MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) override {
    return choose_ ? choose_(afc) : MMSYSERR_NOERROR;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<std::string> messages;

 private:
  wavro::acm::FormatChooser choose_;
};

}  // namespace wavro::test
