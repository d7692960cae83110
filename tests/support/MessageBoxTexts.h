// The texts of the message boxes shown since the last clear, in order: what a
// user would have read.
#pragma once

#include <string>
#include <vector>

#include "platform/win/User.h"

inline std::vector<std::string> MessageBoxTexts() {
  std::vector<std::string> texts;
  for (const platform::MessageBoxShown& box : platform::MessageBoxesShown()) texts.push_back(box.text);
  return texts;
}
