// The engine's exit-action templates and the confirmation through the
// message box (see message_template.h).
#include "engine/forms/message_template.h"

namespace {

// String ids of the engine's package.
constexpr UINT16 kStrLoadPreviousValues = 0x0020;
constexpr UINT16 kStrLoadPreviousValuesQuestion = 0x0021;
constexpr UINT16 kStrLoadOptimizedDefaults = 0x0025;
constexpr UINT16 kStrLoadOptimizedDefaultsQuestion = 0x0027;
constexpr UINT16 kStrSaveAndExitSetup = 0x0028;
constexpr UINT16 kStrSaveConfigurationAndExit = 0x002A;
constexpr UINT16 kStrSaveAndReset = 0x002B;
constexpr UINT16 kStrSaveConfigurationAndReset = 0x002D;
constexpr UINT16 kStrSaveSetupValues = 0x002E;
constexpr UINT16 kStrSaveConfiguration = 0x002F;
constexpr UINT16 kStrExitWithoutSaving = 0x0030;
constexpr UINT16 kStrQuitWithoutSaving = 0x0031;
constexpr UINT16 kStrResetWithoutSaving = 0x0032;
constexpr UINT16 kStrResetWithoutSavingQuestion = 0x0033;
constexpr UINT16 kStrSaveValuesAsUserDefaults = 0x0034;

}  // namespace

// The initializers follow the field order title id, handle, message id. Both ids are UINT16, so
// swapping them would still compile and show the question as the title.
const MESSAGE_TEMPLATE kTemplateDiscard = {kStrLoadPreviousValues, kMessageTemplateEngineHandle,
                                           kStrLoadPreviousValuesQuestion};
const MESSAGE_TEMPLATE kTemplateLoadDefaults = {kStrLoadOptimizedDefaults, kMessageTemplateEngineHandle,
                                                kStrLoadOptimizedDefaultsQuestion};
// Shares message id 0x002F with kTemplateSaveUserDefaults, so those two boxes differ only in their
// title and a change to that string shows in both.
const MESSAGE_TEMPLATE kTemplateSave = {kStrSaveSetupValues, kMessageTemplateEngineHandle, kStrSaveConfiguration};
const MESSAGE_TEMPLATE kTemplateSaveAndExit = {kStrSaveAndExitSetup, kMessageTemplateEngineHandle,
                                               kStrSaveConfigurationAndExit};
const MESSAGE_TEMPLATE kTemplateSaveAndReset = {kStrSaveAndReset, kMessageTemplateEngineHandle,
                                                kStrSaveConfigurationAndReset};
const MESSAGE_TEMPLATE kTemplateExitWithoutSaving = {kStrExitWithoutSaving, kMessageTemplateEngineHandle,
                                                     kStrQuitWithoutSaving};
const MESSAGE_TEMPLATE kTemplateResetWithoutSaving = {kStrResetWithoutSaving, kMessageTemplateEngineHandle,
                                                      kStrResetWithoutSavingQuestion};
const MESSAGE_TEMPLATE kTemplateSaveUserDefaults = {kStrSaveValuesAsUserDefaults, kMessageTemplateEngineHandle,
                                                    kStrSaveConfiguration};

// Starts at a real function, so an exit action run before a box is installed is refused and calls
// no null pointer.
MESSAGE_BOX_FUNCTION gExitActionMessageBox = &ExitConfirmNotShown;

// Ignores both arguments. Its 255 differs from the confirming 0, so ExitActionConfirmed returns
// FALSE.
UINT8 ExitConfirmNotShown(const MESSAGE_TEMPLATE*, UINT8) { return kMessageBoxNotShown; }

BOOLEAN ExitActionConfirmed(const MESSAGE_TEMPLATE* Template) {
  // Tested before a box is picked, so an action without a question goes ahead even when no box can
  // be shown.
  if (Template == nullptr) return TRUE;
  // A pointer reset to null is treated like the initial state: the question counts as not
  // confirmed.
  MESSAGE_BOX_FUNCTION Box = gExitActionMessageBox != nullptr ? gExitActionMessageBox : &ExitConfirmNotShown;
  // Only the first button confirms: 0 gives TRUE, while 1 and the not-shown 255 both give FALSE.
  return Box(Template, kMessageBoxYesNo) == 0;
}
