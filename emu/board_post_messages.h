// The board's POST messages: the lines its platform code shows on the
// power-on screen (identity, processor, memory and the setup hint) and their
// hand-over to the setup driver through the POST manager's message slot,
// before the boot phase gives the boot to the driver.
#pragma once

#include <string>
#include <vector>

#include "emu/board_post_info.h"
#include "emu/core/bds_protocols.h"

namespace emu {

class Recorder;

// The hint every power-on screen of the board ends with.
inline constexpr const char* kBoardSetupHint = "Press DEL or F2 to enter Setup, F8 for the Boot Menu";

// The lines in order: the board and its firmware, the processor, the
// memory, an empty line, the hint. A line whose data is missing is left
// out; the empty line and the hint are always there.
std::vector<std::string> BoardPostLines(const BoardPostInfo& info);

// Shows each line through slot 1 of the POST manager (an empty line as a
// lone line feed: a blank row; nothing when the slot is empty) and records
// "post_message" {text, status} per line.
void ShowBoardPostMessages(const PostManagerCalls& calls, const std::vector<std::string>& lines, Recorder& rec);

}  // namespace emu
