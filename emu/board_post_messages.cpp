// The board's POST messages: see board_post_messages.h.
#include "emu/board_post_messages.h"

#include "emu/core/recorder.h"

namespace emu {

namespace {

// Whole gibibytes print as GB, anything else as MB with the rest below 1 MiB cut off: 16 GiB gives
// "16 GB", while 1536 MiB is no multiple of 1 GiB and stays "1536 MB".
std::string MemoryText(uint64_t bytes) {
  constexpr uint64_t kMib = 1ull << 20, kGib = 1ull << 30;
  if (bytes >= kGib && bytes % kGib == 0) return std::to_string(bytes / kGib) + " GB";
  return std::to_string(bytes / kMib) + " MB";
}

// An empty result makes BoardPostLines drop the line, so a firmware version or date without a
// board name is not shown.
std::string IdentityLine(const BoardPostInfo& info) {
  if (info.BoardName.empty()) return "";
  std::string line = info.BoardName;
  if (!info.FirmwareVersion.empty()) line += ", firmware " + info.FirmwareVersion;
  if (!info.FirmwareDate.empty()) line += " (" + info.FirmwareDate + ")";
  return line;
}

std::string ProcessorLine(const BoardPostInfo& info) {
  if (info.ProcessorBrand.empty()) return "";
  std::string line = "Processor: " + info.ProcessorBrand;
  if (info.ProcessorThreads != 0) line += ", " + std::to_string(info.ProcessorThreads) + " threads";
  // The joining word depends on a thread count before it: ", 8 threads at 3000 MHz", but ", 2200
  // MHz" without one.
  if (info.ProcessorMhz != 0) line += (info.ProcessorThreads != 0 ? " at " : ", ") + std::to_string(info.ProcessorMhz) + " MHz";
  return line;
}

}  // namespace

std::vector<std::string> BoardPostLines(const BoardPostInfo& info) {
  std::vector<std::string> lines;
  // Memory under 1 MiB counts as missing, since MemoryText would print it as "0 MB".
  for (const std::string& line :
       {IdentityLine(info), ProcessorLine(info),
        info.MemoryBytes >= (1ull << 20) ? "Memory: " + MemoryText(info.MemoryBytes) : std::string()})
    if (!line.empty()) lines.push_back(line);
  lines.push_back("");  // a blank row before the hint
  lines.push_back(kBoardSetupHint);
  return lines;
}

void ShowBoardPostMessages(const PostManagerCalls& calls, const std::vector<std::string>& lines, Recorder& rec) {
  if (calls.ShowPostMessage == nullptr) return;
  for (const std::string& line : lines) {
    // The message area moves on one row per line; an empty text would not.
    std::u16string text = line.empty() ? u"\n" : Utf8ToUtf16(line);
    EFI_STATUS status = calls.ShowPostMessage(const_cast<CHAR16*>(text.c_str()));
    // Records the line itself, so a blank row has an empty text and not the line feed; a failing
    // status does not stop the lines after it.
    rec.Event("post_message", {{"text", line}, {"status", (uint64_t)status}});
  }
}

}  // namespace emu
