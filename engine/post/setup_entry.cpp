// Entering setup: see setup_entry.h.
#include "engine/post/setup_entry.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/post/flag_variable.h"
#include "engine/post/post_and_boot_flow.h"
#include "engine/post/power_on_screen.h"

UINT8 gSetupEntrySignalled = 0;
EFI_STATUS (*gSetupGuiSessionRoutine)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) = SetupGuiSession;

namespace {

constexpr UINT32 kBootFlowSetupRequest = 0xA001;
constexpr UINT32 kSetupEntryCode = 0x0302900C;
constexpr UINT32 kSetupEntryDoneCode = 0x03050007;
constexpr UINT32 kSetupModeWidth = 1024;
// The version line holds three version fields and the year.
constexpr UINTN kVersionLineFields = 4;

// True when every conversion of Format is "%%" or a hexadecimal field
// ("%x" with flags and width), at most kVersionLineFields of them: the
// only arguments the line is given.
BOOLEAN IsVersionLineFormat(const CHAR16* Format) {
  UINTN fields = 0;
  for (const CHAR16* p = Format; *p != 0; ++p) {
    // Ordinary characters are skipped, so a text without any conversion passes. That lets an
    // already formatted version line go through again unchanged.
    if (*p != u'%') continue;
    ++p;
    if (*p == u'%') continue;
    while (*p == u'0' || *p == u'-' || (*p >= u'1' && *p <= u'9')) ++p;
    // This also catches a lone "%" at the end of the text: p then rests on the terminator, which
    // is no "x", and the function returns before the loop could step past it. Length modifiers
    // such as "l" fail here too.
    if (*p != u'x' && *p != u'X') return FALSE;
    // A fifth field would make the formatter read an argument that was never passed. Fewer than
    // four are fine, as surplus arguments go unused.
    if (++fields > kVersionLineFields) return FALSE;
  }
  return TRUE;
}

VOID RefreshVersionLineIn(const CHAR16* Language) {
  CHAR16* text = HiiFetchString(EngineHiiHandle, kVersionLineStringId, Language);
  if (text == nullptr) return;
  CHAR16* line = FormatVersionLine(text);
  // A null line means the text was rejected or the pool ran out. The stored string then stays as
  // it was.
  if (line != nullptr) HiiStoreString(EngineHiiHandle, kVersionLineStringId, Language, line);
  PoolFree(line);
  PoolFree(text);
}


}  // namespace

VOID SetGraphicsMode1024(EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop) {
  if (Gop == nullptr || Gop->Mode == nullptr) return;
  for (UINT32 mode = 0; mode < Gop->Mode->MaxMode; ++mode) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
    UINTN size = 0;
    // QueryMode allocates the information buffer and leaves it to the caller to free. A mode that
    // cannot be queried is passed over and does not end the search.
    if (EFI_ERROR(Gop->QueryMode(Gop, mode, &size, &info)) || info == nullptr) continue;
    // Evaluated before the buffer is freed, since it reads from it. The size test keeps a record
    // that is too short from being read.
    BOOLEAN wanted = size >= sizeof *info && info->HorizontalResolution == kSetupModeWidth;
    gBS->FreePool(info);
    if (!wanted) continue;
    // SetMode clears the screen even when the mode is the same, so the current mode is left alone.
    if (Gop->Mode->Mode != mode) Gop->SetMode(Gop, mode);
    return;
  }
}

CHAR16* FormatVersionLine(const CHAR16* Text) {
  if (Text == nullptr || !IsVersionLineFormat(Text)) return nullptr;
  // Four bare "%x" fields take 8 characters and print as 2, 17, 1246 and 2023, which is 11. The
  // ten extra places cover that growth and the terminator.
  UINTN count = WideStrLen(Text) + 10;
  CHAR16* line = (CHAR16*)PoolAllocZeroed(count * sizeof(CHAR16));
  if (line == nullptr) return nullptr;
  FormatWideString(line, count, Text, kEngineVersionMajor, kEngineVersionMinor, kEngineVersionBuild,
                   EngineBuildYearField());
  return line;
}

UINT32 EngineBuildYearField() {
  UINT32 field = 0;
  // For "2023" the field goes 0x2, 0x20, 0x202, 0x2023. Only decimal digits give a usable nibble.
  for (UINTN i = 0; i < 4 && kEngineBuildYear[i] != 0; ++i) field = (field << 4) | (UINT32)(kEngineBuildYear[i] - '0');
  return field;
}

EFI_STATUS CheckPendingSetupEntryRequest() {
  UINT8 flag = 0;
  // A failed read of the raid flag is ignored and does not reach the returned status. Neither test
  // ever clears BootFlowValue, so an earlier value survives when nothing is requested.
  if (!EFI_ERROR(ReadFlagVariable(kWizardRaidFlagVariableName, &gSetupGuiVariableGuid, &flag)) && flag != 0)
    BootFlowValue = kBootFlowSetupRequest;
  // Starts the second read from zero, so that a raid flag of 1 is not carried over into the update
  // test.
  flag = 0;
  EFI_STATUS status = ReadFlagVariable(kEnterVyUpdateVariableName, &gEnterVyUpdateVariableGuid, &flag);
  if (!EFI_ERROR(status) && flag == 1) BootFlowValue = kBootFlowSetupRequest;
  return status;
}

VOID SetupEntrySignal() {
  if (gSetupEntrySignalled) return;
  // Set before the work starts: a listener or hook that calls back into this function returns at
  // once instead of running the sequence again.
  gSetupEntrySignalled = 1;
  ReportStatusCodeValue(4, kSetupEntryCode);
  SignalProtocolListeners(&gSetupEntrySignalGuid);
  CallHook(ENGINE_HOOK_SETUP_ENTRY, &SetupEntryPasswordCheck);
  if (PostState == 4 || PostState == 5) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = gGraphicsOutput;
    // The protocol is looked up only when the engine has no Graphics Output yet. The result stays
    // local, and a failed lookup becomes null, which SetGraphicsMode1024 accepts.
    if (gop == nullptr &&
        EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, (VOID**)&gop)))
      gop = nullptr;
    SetGraphicsMode1024(gop);
  }
  // The second wake-up comes after the hook and the mode change, so listeners run once before and
  // once after them.
  SignalProtocolListeners(&gSetupEntrySignalGuid);
  ReportStatusCodeValue(1, kSetupEntryDoneCode);
}

VOID RefreshVersionLine() {
  if (EngineHiiHandle == nullptr) return;
  ForEachStringLanguage(
      EngineHiiHandle, [](const CHAR16* Language, VOID*) { RefreshVersionLineIn(Language); }, nullptr);
}

EFI_STATUS SetupSessionEnter() {
  if (gHotKeyTimer != nullptr) {
    gBS->SetTimer(gHotKeyTimer, TimerCancel, 0);
    CloseEventAndClear(&gHotKeyTimer);
  }
  // SendForm refuses nested calls by this flag, so it has to be set before the session routine can
  // run any other driver's code.
  gInSetupSession = 1;
  RefreshVersionLine();
  EFI_STATUS status =
      gSetupGuiSessionRoutine != nullptr ? gSetupGuiSessionRoutine(gImageHandle, gST) : EFI_NOT_FOUND;
  // Cleared whatever the session returned, also when there was no routine to run. Otherwise every
  // later SendForm would be refused.
  gInSetupSession = 0;
  return status;
}
