// Keys as the curses library reports them: its key codes into the PC's keys.
#pragma once

#include <cstdint>
#include <map>

#include "console/keys.h"

namespace tavrok {

// The curses key codes of the extended keys learned from the terminal's description, or taught
// to curses as sequences, each with the scan code of the PC key it stands for.
using LearnedKeys = std::map<int, std::uint8_t>;

// The PC key of a curses key code (KEY_UP, KEY_F(1), KEY_BACKSPACE...): a learned key first, then
// the keys curses names itself; no key for a code the program does not answer.
Key key_from_curses_code(int code, const LearnedKeys& learned);

}  // namespace tavrok
