// The colour and file dialogs: each one recorded as it opened and answered
// from the queue a test fills; an empty queue means the user cancelled.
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

struct FileDialogState {
  std::mutex lock;
  std::vector<FileDialogShown> shown;
  std::deque<FileDialogAnswer> answers;
};

FileDialogState& FileDialogs() {
  static FileDialogState s;
  return s;
}

}  // namespace

void QueueFileDialogAnswer(const FileDialogAnswer& answer) {
  FileDialogState& s = FileDialogs();
  std::lock_guard<std::mutex> g(s.lock);
  s.answers.push_back(answer);
}

const std::vector<FileDialogShown>& FileDialogsShown() { return FileDialogs().shown; }

void ClearFileDialogs() {
  FileDialogState& s = FileDialogs();
  std::lock_guard<std::mutex> g(s.lock);
  s.shown.clear();
  s.answers.clear();
}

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

int32_t GetSaveFileNameA(OPENFILENAMEA* dialog) {
  if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return 0;
  platform::FileDialogState& s = platform::FileDialogs();
  std::lock_guard<std::mutex> g(s.lock);
  s.shown.push_back(
      platform::FileDialogShown{dialog->hwndOwner, dialog->lpstrTitle ? dialog->lpstrTitle : "",
                                std::string(dialog->lpstrFile, strnlen(dialog->lpstrFile, dialog->nMaxFile)),
                                dialog->lpstrDefExt ? dialog->lpstrDefExt : "", dialog->Flags});
  if (s.answers.empty()) return 0;
  platform::FileDialogAnswer answer = s.answers.front();
  s.answers.pop_front();
  if (!answer.ok || answer.path.empty()) return 0;
  // A name typed without an extension gets the default one.
  std::string path = answer.path;
  const size_t name = path.find_last_of("\\/");
  const size_t dot = path.find('.', name == std::string::npos ? 0 : name + 1);
  if (dot == std::string::npos && dialog->lpstrDefExt && *dialog->lpstrDefExt)
    path += std::string(".") + dialog->lpstrDefExt;
  if (path.size() + 1 > dialog->nMaxFile) return 0;
  std::memcpy(dialog->lpstrFile, path.c_str(), path.size() + 1);
  if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
    const std::string title = path.substr(name == std::string::npos ? 0 : name + 1);
    const size_t n = std::min<size_t>(title.size(), dialog->nMaxFileTitle - 1);
    std::memcpy(dialog->lpstrFileTitle, title.c_str(), n);
    dialog->lpstrFileTitle[n] = 0;
  }
  return 1;
}
