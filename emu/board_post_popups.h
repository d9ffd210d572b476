// The board's POST popups: a platform driver that, when the setup driver's
// POST flow announces that it runs, calls the popup slots of the POST
// manager (message box, box with buttons and hot keys, progress box,
// information box, menu with item callbacks, entry form) with the texts and
// items of a request file, and records each answer. End-to-end tests drive
// the popups from the keyboard through a script and read the answers from
// the record.
//
// Request file (--post-popups FILE), one popup a line; '#' comments and
// blank lines are skipped; texts in double quotes (\" and \\ escapes):
//
//   message "TITLE" "TEXT" TYPE
//   message-ex "TITLE" "TEXT" "LEGEND" FLAGS KIND [buttons ID...] [hotkeys KEY...]
//   progress "TITLE" "TEXT" "LEGEND" PERCENT...      (open, one update per
//                                                    percent a second apart, close)
//   info "TITLE" "TEXT" SECONDS
//   menu "TITLE" "HELP" ITEM...   ITEM: item "TEXT" [callback] [disabled]
//                                       [key KEY] [kind N] | separator
//   entry "TITLE" FIELD...        FIELD: field "PROMPT" MAX CLASS [password]
//                                        [text "INITIAL"]
//
// Numbers are decimal or 0x hexadecimal; ID are string ids of the setup
// driver's own package; KEY is a key name of the script grammar; CLASS is
// digits, letters, alnum, any or callback (the form's validation callback
// refuses "x"). Records "post_popup" {index, kind, status, ...} per popup
// and "post_menu_callback" {item, index} per item callback.
#pragma once

#include <string>
#include <vector>

#include "uefi/boot_services.h"
#include "uefi/protocol/simple_text_input_ex.h"
#include "uefi/uefi_base.h"

namespace emu {

class Recorder;

enum class PostPopupKind { Message, MessageEx, Progress, Info, Menu, Entry };

struct PostPopupItem {
  std::string Text;  // empty with Separator
  bool Separator = false;
  bool Callback = false;
  uint8_t Kind = 0;
  bool HasKey = false;
  EFI_KEY_DATA Key = {};
};

struct PostPopupField {
  std::string Prompt;
  uint8_t MaxLength = 0;
  uint8_t Class = 0;
  bool Password = false;
  std::string Initial;
};

struct PostPopupRequest {
  PostPopupKind Kind = PostPopupKind::Message;
  int Line = 0;
  std::string Title, Text, Legend;
  uint64_t Type = 0;     // message: box type; message-ex: type flags
  uint8_t BoxKind = 0;   // message-ex
  std::vector<uint16_t> Buttons;
  std::vector<EFI_KEY_DATA> HotKeys;
  std::vector<uint64_t> Percents;  // progress
  uint64_t Seconds = 0;            // info
  std::vector<PostPopupItem> Items;   // menu
  std::vector<PostPopupField> Fields; // entry
};

// Parses a request file's text; `name` prefixes the error ("NAME:LINE:
// reason"). On failure *out is left as it was.
bool ParsePostPopups(const std::string& text, const std::string& name, std::vector<PostPopupRequest>* out,
                     std::string* error);

// Registers the driver that shows Requests when the POST flow starts
// (through the setup driver's POST-flow signal). The requests and the
// recorder must outlive the boot.
EFI_STATUS InstallBoardPostPopups(EFI_BOOT_SERVICES* bs, const std::vector<PostPopupRequest>* requests,
                                  Recorder* rec);

}  // namespace emu
