// The message-box template: the title and the text of a confirmation or a
// notice as HII string ids of a package list, and the engine's own
// templates of the exit actions (save, discard, defaults, exit).
#pragma once

#include "uefi/uefi_base.h"

// HiiHandle with every bit set selects the engine's own package list.
constexpr UINT64 kMessageTemplateEngineHandle = 0xFFFFFFFFFFFFFFFF;

struct MESSAGE_TEMPLATE {
  UINT16 TitleStringId;
  UINT64 HiiHandle;
  UINT16 MessageStringId;
};

// Box type of a yes/no question; answer 0 confirms.
constexpr UINT8 kMessageBoxYesNo = 3;
// The answer of a box that could not be shown.
constexpr UINT8 kMessageBoxNotShown = 255;

// The confirmations of the exit actions.
extern const MESSAGE_TEMPLATE kTemplateDiscard;             // "Load Previous Values?"
extern const MESSAGE_TEMPLATE kTemplateLoadDefaults;        // "Load Optimized Defaults?"
extern const MESSAGE_TEMPLATE kTemplateSave;                // "Save configuration?"
extern const MESSAGE_TEMPLATE kTemplateSaveAndExit;         // "Save configuration and exit?"
extern const MESSAGE_TEMPLATE kTemplateSaveAndReset;        // "Save configuration and reset?"
extern const MESSAGE_TEMPLATE kTemplateExitWithoutSaving;   // "Quit without saving?"
extern const MESSAGE_TEMPLATE kTemplateResetWithoutSaving;  // "Reset without saving?"
extern const MESSAGE_TEMPLATE kTemplateSaveUserDefaults;    // "Save configuration?"

// Shows Template as a box of BoxType and returns the button chosen (0 the
// first), or kMessageBoxNotShown.
typedef UINT8 (*MESSAGE_BOX_FUNCTION)(const MESSAGE_TEMPLATE* Template, UINT8 BoxType);

// The box the exit actions ask through: the driver entry sets the engine's
// text-mode RunMessageBox (engine/browser/message_box.h); until then, and
// in tests that set no box of their own, it is ExitConfirmNotShown, so that
// a template asks nothing and confirms nothing. The graphical setup sets
// its own while it runs.
extern MESSAGE_BOX_FUNCTION gExitActionMessageBox;
UINT8 ExitConfirmNotShown(const MESSAGE_TEMPLATE* Template, UINT8 BoxType);

// True when Template is null (no question) or the box answered 0.
BOOLEAN ExitActionConfirmed(const MESSAGE_TEMPLATE* Template);
