// POST and boot: slot 0 of the POST manager. The flow shows the power-on
// screen when the console notifications have not, gives the user the
// hot-key window, enters setup when it was asked for, and otherwise boots
// BootNext and then the active options of BootOrder, retrying or falling
// back to setup when every option fails. A first boot stores the setup
// variables' defaults before its first setup session or boot.
#pragma once

#include "uefi/uefi_base.h"

// Calls of RunPostAndBoot in progress; 1 is the outer call.
extern UINT64 gPostNestingLevel;
// The boot flow asked to stay in setup: every pass of the loop enters it.
extern UINT8 gStayInSetup;
// Set while a setup session runs.
extern UINT8 gInSetupSession;

// Boot time-outs in tenths of a second.
constexpr UINT16 kBootTimeoutDefaultSeconds = 10;
constexpr UINT32 kBootTimeoutEndless = 0xFFFF;
constexpr UINT32 kBootTimeoutLongest = 0xFFFE;
// "VIRERIDivev" of this size or more is initialised.
constexpr UINTN kEngineStateVariableSize = 81;
// Engine string: "No option to boot to." with its line breaks.
constexpr UINT16 kNoBootOptionStringId = 0x12;
constexpr UINT64 kFailurePromptSetupRequest = 0x88000001;

// Moments of the flow, announced to listeners of these GUIDs.
inline constexpr EFI_GUID gPostFlowReadySignalGuid = {
    0xFEF8E123, 0x4A35, 0x404C, {0x94, 0x95, 0xDC, 0xCE, 0x76, 0x37, 0x11, 0xEF}};
inline constexpr EFI_GUID gPostWaitStartSignalGuid = {
    0x1CBFC9B6, 0x7F1E, 0x4E9E, {0x80, 0x1F, 0xFB, 0xCE, 0x4D, 0x92, 0xA7, 0x6D}};
inline constexpr EFI_GUID gPostWaitEndSignalGuid = {
    0xCAD40D6E, 0xC871, 0x4398, {0x91, 0x0D, 0x2D, 0x74, 0xEE, 0x94, 0x71, 0x1A}};
inline constexpr EFI_GUID gFirstBootAttemptSignalGuid = {
    0xC48D651C, 0x9D0E, 0x4CE7, {0xAD, 0x39, 0xED, 0xD1, 0xAB, 0x83, 0x6B, 0x30}};
// The platform's failure prompt (flag bytes at 1 and 2, the prompt at 8,
// a refresh at 32) and the check whether it applies (function at 0).
inline constexpr EFI_GUID gPostFailureStateProtocolGuid = {
    0x3EBBF3E6, 0x455B, 0x4526, {0x86, 0x45, 0xAE, 0x5D, 0xF3, 0x27, 0xFB, 0xCD}};
inline constexpr EFI_GUID gPostFailureCheckProtocolGuid = {
    0xE9B69347, 0x0A01, 0x43BE, {0x99, 0xC1, 0x85, 0xC0, 0xE1, 0x46, 0xD4, 0xE0}};
inline constexpr EFI_GUID gCmosFailFlagVariableGuid = {
    0xC89DC9C7, 0x5105, 0x472C, {0xA7, 0x43, 0xB1, 0x62, 0x1E, 0x14, 0x2B, 0x41}};

typedef EFI_STATUS(EFIAPI* POST_FAILURE_PROMPT)(UINT8* Answer);
typedef EFI_STATUS(EFIAPI* POST_FAILURE_REFRESH)();
struct POST_FAILURE_STATE_INTERFACE {
  UINT8 Reserved0;
  UINT8 ShowPrompt;      // 1: the prompt applies
  UINT8 ShowPromptAlso;  // 1: the prompt applies
  UINT8 Reserved3[5];
  POST_FAILURE_PROMPT Prompt;
  UINT8 Reserved16[16];
  POST_FAILURE_REFRESH Refresh;
};
static_assert(offsetof(POST_FAILURE_STATE_INTERFACE, Prompt) == 8, "prompt at 8");
static_assert(offsetof(POST_FAILURE_STATE_INTERFACE, Refresh) == 32, "refresh at 32");
typedef EFI_STATUS(EFIAPI* POST_FAILURE_CHECK)(POST_FAILURE_STATE_INTERFACE* State);
struct POST_FAILURE_CHECK_INTERFACE {
  POST_FAILURE_CHECK Applies;  // 0 when the failure prompt applies
};

// The boot time-out in tenths of a second: kBootTimeoutEndless for 0xFFFF,
// kBootTimeoutLongest from 6553 s on, else Seconds * 10.
UINT32 BootTimeoutTenths(UINT16 Seconds);

// BootFlowValue = 0, the nesting level lowered, "BootFlow" written as 0.
VOID ResetBootFlowAndLeave();

// Slot 0 of POST_MANAGER_PROTOCOL. The outer call returns only when the
// boot flow 7 ends it; a nested call runs the setup part and returns.
// @retval EFI_UNSUPPORTED  A stored boot flow 7 conflicts with the request,
//                          or flow 7 with a user password and no access.
// @retval others           The status of the last step: the setup session
//                          (nested call) or the launch (flow 7).
EFI_STATUS EFIAPI RunPostAndBoot();
