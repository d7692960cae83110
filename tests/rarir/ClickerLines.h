// Lines of the debug sample's Clicker.ksc that the debugger's tests stop on.
#pragma once

#include "generic/Types.h"

namespace clicker {

constexpr UINT32 kNowFirstLine = 15;  // host = GetSpInstance();
constexpr UINT32 kCallNowLine = 22;   // now = Now();: the first line that runs
constexpr UINT32 kStoppedLine = 28;   // if (stopped) { return true; }

}  // namespace clicker
