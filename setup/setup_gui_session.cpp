// One graphical setup session: see setup_gui_session.h.
#include "setup/question_list_rows.h"
#include "setup/setup_gui_session.h"

#include "engine/forms/formset_dynamic.h"
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hardware_access.h"
#include "engine/core/hii_languages.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/post/flag_variable.h"
#include "engine/start/driver_library.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/app/input_dispatcher.h"
#include "gui/runtime/app/pointer_device.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/tooltip_box.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/timer_manager.h"
#include "gui/runtime/view/cursor_object.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "setup/advanced_entry.h"
#include "setup/advanced_main_frame.h"
#include "setup/dialog_hand_over.h"
#include "setup/form_navigation.h"
#include "setup/setup_extension_services.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "setup/style_table.h"
#include "uefi/pi/hob.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/image_source.h"

// Runs a graphical setup from finding the display to an optional machine reset. SetupGuiSession
// prepares the screen, pointer and images, calls SetupGuiMain for the views and the main loop,
// then takes everything down again. SetupGuiMain builds the root views, redirects the engine's
// progress-bar entries, enters the Advanced or flash screens and runs the application until
// something asks it to leave. The screen size, pointer driver and root node are globals shared by
// these steps, so the size must be read before views are built, and hooks must be withdrawn before
// the objects behind them go.
UINT32 gScreenWidth = 0;
UINT32 gScreenHeight = 0;
POINTER_DRIVER_PROTOCOL* gSetupPointerDriver = nullptr;
UINT8 gAdvancedPagesBuilt = 0;
// The root node is static and outlives a session; only what hangs from it is released, and
// SetupGuiMain gives it a fresh item each time.
SETUP_NODE gSetupRootNode = {nullptr, 0, 0, kKindPageContainer, nullptr, nullptr, kDirtyValue, 0, 0x1100, 0};

namespace {

constexpr UINT16 kPortResetControl = 0xCF9;
// Bit 3 of the reset control port selects a full reset. The value 0x0E is that bit plus bits 1 and
// 2 (0x08 + 0x04 + 0x02), which request the hard reset.
constexpr UINT8 kResetControlFullReset = 0x08;
constexpr UINT8 kResetControlHardReset = 0x0E;

// The blank page's style: the whole design screen (786 rows, as the page
// is laid out) in black.
const STYLE_TABLE_ENTRY kRootStyle[] = {
    StyleNumber(0x1100, 301, 0),          StyleNumber(0x1100, 302, 0),   StyleNumber(0x1100, 303, 1024),
    StyleNumber(0x1100, 304, 786),        StyleNumber(0x1100, 306, 0xFF000000), StyleRunEnd(0x1100),
    StyleTableEnd()};

CPointerDevice* gPointerDevice = nullptr;

// How often the main loop looks for a driver's request to leave.
constexpr INT32 kLeaveCheckPeriodMs = 50;

// A driver's action request that leaves setup (submit, exit, reset, or a
// form's submit or discard and exit) ends the main loop.
class CLeaveRequestWatch : public CPeriodicHandler {
 public:
  // The flag is cleared as it is consumed, so one request ends one run of the loop and does not
  // carry over to the next.
  VOID OnPeriod() override {
    if (gSetupLeaveRequested) {
      gSetupLeaveRequested = FALSE;
      GetGuiApplication()->ExitRequested = TRUE;
    }
  }
};

// The engine's progress-bar entries, which do nothing while the GUI runs
// (the dialogs' hand-over keeps the message box, menu and progress box).
struct SAVED_POST_ENTRIES {
  POST_MANAGER_PROTOCOL* Protocol;
  POST_PROGRESS_BAR_START ProgressBarStart;
  POST_PROGRESS_BAR_ADVANCE ProgressBarAdvance;
};
// A null Protocol means nothing was replaced, which lets RestorePostEntries run even when the
// lookup failed.
SAVED_POST_ENTRIES gSavedPostEntries = {};

EFI_STATUS EFIAPI ProgressBarStartNothing(IN UINTN X, IN UINTN Y, IN UINTN Width, IN UINTN Height, IN UINTN Steps) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ProgressBarAdvanceNothing() { return EFI_SUCCESS; }

// Entries 8 and 9 do nothing while the GUI runs.
VOID ReplacePostEntries() {
  // Comes before the protocol lookup, so the extension services are provided even if the POST
  // manager is absent. RestorePostEntries withdraws them ahead of its own null check for the same
  // reason.
  ProvideSetupExtensionServices();
  POST_MANAGER_PROTOCOL* Protocol = nullptr;
  if (gBS == nullptr ||
      EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, reinterpret_cast<VOID**>(&Protocol))) ||
      Protocol == nullptr) {
    return;
  }
  // The originals must be saved before the two assignments below, or the restore would put the
  // empty functions back.
  gSavedPostEntries = {Protocol, Protocol->ProgressBarStart, Protocol->ProgressBarAdvance};
  Protocol->ProgressBarStart = ProgressBarStartNothing;
  Protocol->ProgressBarAdvance = ProgressBarAdvanceNothing;
}

VOID RestorePostEntries() {
  WithdrawSetupExtensionServices();
  POST_MANAGER_PROTOCOL* Protocol = gSavedPostEntries.Protocol;
  if (Protocol == nullptr) {
    return;
  }
  Protocol->ProgressBarStart = gSavedPostEntries.ProgressBarStart;
  Protocol->ProgressBarAdvance = gSavedPostEntries.ProgressBarAdvance;
  gSavedPostEntries = {};
}

// Paints through the graphics protocol directly with one zeroed buffer for the whole screen: 1024
// by 768 at 4 bytes a pixel takes 3,145,728 bytes. Without a size or memory the screen is simply
// left as it is.
VOID ClearScreenToBlack(EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop) {
  UINTN Size = static_cast<UINTN>(gScreenWidth) * gScreenHeight * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
  if (Size == 0) {
    return;
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Black = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(PoolAllocZeroed(Size));
  if (Black == nullptr) {
    return;
  }
  Gop->Blt(Gop, Black, EfiBltBufferToVideo, 0, 0, 0, 0, gScreenWidth, gScreenHeight,
           gScreenWidth * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  PoolFree(Black);
}

}  // namespace

// The root window, the render manager over its screen view and the input
// dispatcher over its content root.
EFI_STATUS BuildRootViews() {
  CRootWindow* Root = GetRootWindow();
  if (Root == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = Root->InstallScreen(gScreenWidth, gScreenHeight);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CView* Screen = Root->GetScreenView();
  CTooltipBox* Tooltip = new CTooltipBox(Screen);
  if (Tooltip != nullptr) {
    Root->SetTooltip(Tooltip);
    // Drops the reference held from creation; from here on the tooltip is reached through the root
    // window, as is the cursor below.
    Tooltip->Release();
  }
  CGuiObject* Cursor = CreateCursorObject(Screen);
  if (Cursor != nullptr) {
    Root->SetCursor(Cursor);
    Cursor->Release();
  }
  CRenderManager* Render = GetRenderManager();
  // The screen view goes in first; the tooltip and cursor views are then named to the same render
  // manager. A missing tooltip or cursor does not fail the build.
  Status = Render->InstallRootView(Screen);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Root->GetTooltip() != nullptr) {
    Render->SetTooltipView(Root->GetTooltip()->GetView());
  }
  if (Root->GetCursor() != nullptr && Root->GetCursor()->GetView() != nullptr) {
    CView* CursorView = Root->GetCursor()->GetView();
    Render->SetCursorView(CursorView);
    // The cursor starts at the middle of the screen, for example at 512, 384 on a 1024 by 768
    // display.
    CursorView->SetX(static_cast<INT32>(gScreenWidth / 2));
    CursorView->SetY(static_cast<INT32>(gScreenHeight / 2));
  }
  ConnectGuiRuntimeManagers();
  // Input is dispatched from the content root rather than the screen view on which the tooltip and
  // cursor were created.
  GetInputDispatcher()->SetRootView(Root->GetContentRootView());
  return EFI_SUCCESS;
}

// Also cleans up after BuildRootViews stopped halfway. Focus lists, pointer targets and the
// dispatcher's root are cleared first because they refer to views; the nodes, timers, animations
// and render manager follow, and the screen that holds the views goes last.
VOID ReleaseRootViews() {
  CGuiApplication* App = GetGuiApplication();
  App->ClearFocusLists();
  App->ResetPointerTargets();
  GetInputDispatcher()->ResetState();
  GetInputDispatcher()->SetRootView(nullptr);
  SetupResetPageGlobals();
  SetupNodeReleaseTree(&gSetupRootNode);
  GetTimerManager()->Reset();
  GetAnimationManager()->Reset();
  GetRenderManager()->Reset();
  GetRootWindow()->ReleaseScreen();
}

// The exit hook runs first, since nothing after the reset can be relied on. If the port already
// has the full-reset bit set, the hard reset is written there directly; otherwise the firmware's
// runtime service does a warm reset.
VOID SetupResetMachine() {
  CallHook(ENGINE_HOOK_SETUP_EXIT, nullptr);
  if ((IoRead8(kPortResetControl) & kResetControlFullReset) != 0) {
    IoWrite8(kPortResetControl, kResetControlHardReset);
    return;
  }
  if (gRT != nullptr) {
    gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  }
}

// Drops the state kept for the Advanced pages. SetupGuiSession calls it only when
// gAdvancedPagesBuilt is set, and before the driver teardown.
VOID ReleaseAdvancedPages() {
  ResetFormNavigation();
  ReleaseExpandedControls();
  ReleaseEntryValues();
  gSetupEditRefresh = FALSE;
}

VOID SetupSetScreenScale(UINT32 Width, UINT32 Height) {
  if (Width == kGuiDesignWidth && Height == kGuiDesignHeight) {
    return;
  }
  // Each axis is scaled on its own, so proportions can change: 1920 by 1080 gives 1.875 across and
  // 1.40625 down.
  GuiScaleX = static_cast<float>(Width) * (1.0f / 1024.0f);
  GuiScaleY = static_cast<float>(Height) / 768.0f;
}

// The boot mode is read only from a list whose first entry is a hand-off block of at least the
// full structure's length. Otherwise the result is 0, which matches neither special mode in
// SetupGuiMain.
UINT32 SetupHandOffBootMode() {
  const EFI_HOB_HANDOFF_INFO_TABLE* HandOff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(gHobList);
  if (HandOff == nullptr || HandOff->Header.HobType != EFI_HOB_TYPE_HANDOFF ||
      HandOff->Header.HobLength < sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) {
    return 0;
  }
  return HandOff->BootMode;
}

// Results of the single fonts are ignored, so one that cannot be loaded does not keep the rest
// from being tried.
EFI_STATUS LoadSetupFonts() {
  for (const EFI_GUID& Guid : gSetupFontFileGuids) {
    AddGuiFontFromVolume(&Guid);
  }
  return EFI_SUCCESS;
}

// The driver is stopped while its device object still exists. The application's pointer is cleared
// before the delete so that it does not dangle, but only if it still names this session's device.
VOID ReleaseSetupSession() {
  if (gSetupPointerDriver != nullptr && gSetupPointerDriver->Stop != nullptr) {
    gSetupPointerDriver->Stop(gSetupPointerDriver);
  }
  CGuiApplication* App = GetGuiApplication();
  if (App->PointerDevice == gPointerDevice) {
    App->PointerDevice = nullptr;
  }
  delete gPointerDevice;
  gPointerDevice = nullptr;
  gSetupPointerDriver = nullptr;
  ClearGuiFontTable();
}

VOID SetupGuiMain() {
  if (EFI_ERROR(BuildRootViews())) {
    ReleaseRootViews();
    return;
  }
  // Frees what an earlier session may have left under the static root before its item pointer is
  // overwritten.
  SetupNodeReleaseTree(&gSetupRootNode);
  gSetupRootNode.Item = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
  if (gSetupRootNode.Item != nullptr) {
    gSetupRootNode.Item->Origin = kItemOriginLayoutRow;
    gSetupRootNode.Item->ItemKind = 0;
  }
  gSetupRootNode.Widget = nullptr;
  // The style entries carry element id 0x1100, the same id as the root node.
  ApplyStyleTable(&gSetupRootNode, kRootStyle);
  LoadSetupFonts();
  InstallDialogHandOver();
  ReplacePostEntries();
  // A request left from before this session would otherwise end the main loop at its first check.
  gSetupLeaveRequested = FALSE;
  PostState = 5;
  // Forms drivers add while the frame is shown move the engine's page
  // records: the frame's pages are pointed at the new ones.
  gGuiRebindFormQuestions = &RebindFormQuestions;
  UINT32 BootMode = SetupHandOffBootMode();
  // A boot for flash update or recovery opens the flash screen in place of the Advanced pages.
  if (BootMode == kBootModeFlashUpdate || BootMode == kBootModeRecovery) {
    RunVyFlash();
  } else {
    EnterAdvancedSetupGui();
  }
  // Starts at 0, so a variable that cannot be read counts as not set. This check is independent of
  // the boot mode: with the value 1 the flash screen is run after whichever screen was entered
  // above.
  UINT8 Update = 0;
  if (!EFI_ERROR(ReadFlagVariable(kEnterVyUpdateVariableName, &gEnterVyUpdateVariableGuid, &Update)) && Update == 1) {
    RunVyFlash();
  }
  CLeaveRequestWatch LeaveWatch;
  // The watch lives on this function's stack, so its slot must be cleared before returning. A
  // negative slot means it was not registered and there is nothing to clear.
  INT32 LeaveSlot = GetGuiApplication()->AddPeriodic(&LeaveWatch, kLeaveCheckPeriodMs);
  GetGuiApplication()->Run();
  if (LeaveSlot >= 0) {
    GetGuiApplication()->ClearPeriodic(LeaveSlot);
  }
  gSetupLeaveRequested = FALSE;
  // The engine must stop calling into the frame before its pages are released below, or a reload
  // of the forms would touch freed nodes.
  gGuiRebindFormQuestions = nullptr;
  RestorePostEntries();
  RemoveDialogHandOver();
  // The frame's widgets go before the root views that hold them.
  ReleaseAdvancedFrame();
  ReleaseRootViews();
}

// Returns EFI_NOT_FOUND if there is no usable display or no pointer driver; after that point the
// session runs through to its cleanup and reports success, even if SetupGuiMain gave up early.
EFI_STATUS SetupGuiSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = nullptr;
  if (gBS == nullptr ||
      EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, reinterpret_cast<VOID**>(&Gop))) ||
      Gop == nullptr || Gop->Mode == nullptr || Gop->Mode->Info == nullptr) {
    return EFI_NOT_FOUND;
  }
  SetGraphicsMode1024(Gop);
  // Read after the mode change, since the views, the pointer area and the scale all have to fit
  // the resolution now in effect.
  gScreenWidth = Gop->Mode->Info->HorizontalResolution;
  gScreenHeight = Gop->Mode->Info->VerticalResolution;
  SetupSetScreenScale(gScreenWidth, gScreenHeight);
  GetScreenBuffer()->Open(Gop);
  VOID* Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPointerDriverProtocolGuid), nullptr, &Interface)) || Interface == nullptr) {
    gSetupPointerDriver = nullptr;
    // Only the screen buffer has been opened so far, so it is all this early return has to undo.
    GetScreenBuffer()->Close();
    return EFI_NOT_FOUND;
  }
  gSetupPointerDriver = static_cast<POINTER_DRIVER_PROTOCOL*>(Interface);
  // The driver's functions are optional: each is called only if present.
  if (gSetupPointerDriver->SetArea != nullptr) {
    gSetupPointerDriver->SetArea(gSetupPointerDriver, 0, 0, gScreenWidth, gScreenHeight);
  }
  if (gSetupPointerDriver->SetPointerMode != nullptr) {
    gSetupPointerDriver->SetPointerMode(gSetupPointerDriver, kPointerModeAbsolute);
  }
  if (gSetupPointerDriver->SetCursorMode != nullptr) {
    gSetupPointerDriver->SetCursorMode(gSetupPointerDriver, kCursorModeDrawnByGui);
  }
  gPointerDevice = new CPointerDevice(gSetupPointerDriver);
  if (gPointerDevice != nullptr) {
    gPointerDevice->Enable(gScreenWidth, gScreenHeight);
    GetGuiApplication()->PointerDevice = gPointerDevice;
  }
  IMAGE_SOURCE_PROTOCOL* Images = nullptr;
  // Images are optional: without the protocol the session goes on, and the null pointer also skips
  // the matching release.
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gImageSourceProtocolGuid), nullptr, reinterpret_cast<VOID**>(&Images)))) {
    Images = nullptr;
  }
  // A local copy of the GUID serves both the registration and the release of the image set.
  EFI_GUID ImageSet = gGuiImagePackageGuid;
  if (Images != nullptr) {
    Images->RegisterImageSet(Images, &ImageSet);
  }
  InstallImageCache();
  SetupGuiMain();
  if (Images != nullptr) {
    Images->ReleaseImageSet(Images, &ImageSet);
  }
  // Wipes the last frame once the views are gone and before the screen buffer closes.
  ClearScreenToBlack(Gop);
  ReleaseSetupSession();
  ReleaseImageCache();
  GfxGlyphCache::Purge();
  GetScreenBuffer()->Close();
  // The flag is cleared after the teardown so that the next session does not release the same
  // pages again.
  if (gAdvancedPagesBuilt) {
    ReleaseAdvancedPages();
    DriverTearDown(EFI_SUCCESS);
    gAdvancedPagesBuilt = 0;
  }
  // Stays last: the hook and the reset run only after the session's own resources have been given
  // back.
  if (gResetOnExit) {
    SetupResetMachine();
  }
  return EFI_SUCCESS;
}

// Reads a string into a buffer that grows as needed. *Buffer must be null or pool memory, because
// it may be freed and replaced; the caller owns the result. For example, with a 20-byte buffer and
// a 34-byte string the first read reports 34 in *Size, a buffer of that size replaces the old one,
// and the second read fills it. A null buffer starts with size 0 and takes the same path.
EFI_STATUS HiiGetStringGrowBuffer(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, UINTN* Size, CHAR16** Buffer) {
  if (Size == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Buffer == nullptr) {
    *Size = 0;
  }
  EFI_STATUS Status = HiiReadString(HiiHandle, StringId, *Buffer, Size);
  // Success and other errors both end here with the caller's buffer still in place.
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  PoolFree(*Buffer);
  *Buffer = static_cast<CHAR16*>(PoolAllocZeroed(*Size));
  // The old buffer is already gone, so the caller is left with null and size 0, a state that can
  // be passed in again.
  if (*Buffer == nullptr) {
    *Size = 0;
    return EFI_OUT_OF_RESOURCES;
  }
  return HiiReadString(HiiHandle, StringId, *Buffer, Size);
}
