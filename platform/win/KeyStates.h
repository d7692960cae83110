// The virtual keyboard's state as input messages carry it, for the window
// system's own files (Input.cpp, User.cpp): each key or mouse message
// posted holds the keyboard as it stood then, and the thread that takes it
// from its queue reads that state with GetKeyState until its next one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/win/User.h"

namespace platform {

// 256 bytes, one per virtual key: 0x80 while down, 0x01 toggled by each press.
struct KeyStates {
  std::array<uint8_t, 256> keys{};
  uint32_t epoch = 0;  // InputReset's count when it was made
};

// The keyboard now, shared and never changed (a key change makes a new one).
std::shared_ptr<const KeyStates> CurrentKeyStates();
// The cursor and the keyboard now, as PostMessageA records them.
void InputPostState(POINT* cursor, std::shared_ptr<const KeyStates>* keys);
// Counts the keyboard's changes (a key's state, a reset), read without a
// lock: CurrentKeyStates is the same while it stays.
uint64_t KeyStatesVersion();
// Whether the message is one that carries the keyboard: keys, characters,
// client and non-client mouse messages.
bool CarriesKeyStates(uint32_t message);
// The state a thread reads: its last taken one, or for a thread that took
// none (or one from before the last InputReset) the keyboard as the reset
// left it.
int16_t KeyStateOf(const KeyStates* taken, int32_t key);

}  // namespace platform
