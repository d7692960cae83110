// The colour dialog: recorded as it opened and answered from the queue a
// test fills; an empty queue means the user cancelled. The file dialogs
// live in FileDialogs.cpp.
#include "platform/win/CommonDialogs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {
namespace {

constexpr size_t kCustomColors = 16;

struct ColorDialogState {
  std::mutex lock;
  std::vector<ColorDialogShown> shown;
  std::deque<ColorDialogAnswer> answers;
};

ColorDialogState& ColorDialogs() {
  static ColorDialogState s;
  return s;
}

}  // namespace

void QueueColorDialogAnswer(const ColorDialogAnswer& answer) {
  ColorDialogState& s = ColorDialogs();
  std::lock_guard<std::mutex> g(s.lock);
  s.answers.push_back(answer);
}

const std::vector<ColorDialogShown>& ColorDialogsShown() { return ColorDialogs().shown; }

void ClearColorDialogs() {
  ColorDialogState& s = ColorDialogs();
  std::lock_guard<std::mutex> g(s.lock);
  s.shown.clear();
  s.answers.clear();
}

}  // namespace platform

int32_t ChooseColorA(CHOOSECOLORA* dialog) {
  if (!dialog) return 0;
  platform::ColorDialogState& s = platform::ColorDialogs();
  std::lock_guard<std::mutex> g(s.lock);
  platform::ColorDialogShown shown{dialog->hwndOwner, dialog->rgbResult, dialog->Flags, {}};
  if (dialog->lpCustColors) std::copy_n(dialog->lpCustColors, platform::kCustomColors, shown.custom);
  s.shown.push_back(shown);
  if (s.answers.empty()) return 0;
  platform::ColorDialogAnswer answer = s.answers.front();
  s.answers.pop_front();
  if (!answer.ok) return 0;
  dialog->rgbResult = answer.color;
  if (answer.setCustom && dialog->lpCustColors)
    std::copy_n(answer.custom, platform::kCustomColors, dialog->lpCustColors);
  return 1;
}
