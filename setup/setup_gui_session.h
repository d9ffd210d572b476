// One graphical setup session: the graphics mode and the screen scale, the
// pointer driver and its device object, the image set, the fonts, the root
// views, the hand-over of the engine's POST manager entries, the
// Advanced-mode pages or the flash utility, the GUI main loop, and at the
// end the black screen, the releases and the reset when one was asked for.
// SetupGuiSession itself is declared with the engine's setup entry, which
// runs it (engine/post/setup_entry.h).
#pragma once

#include "engine/post/setup_entry.h"
#include "setup/setup_node.h"
#include "uefi/protocol/pointer_driver.h"

// The resolution of the graphics mode in use.
extern UINT32 gScreenWidth;
extern UINT32 gScreenHeight;
// The platform's pointer driver while a session runs (null otherwise).
extern POINTER_DRIVER_PROTOCOL* gSetupPointerDriver;
// Set by the Advanced-mode entry once its pages exist; the session end
// then runs the engine's teardown and clears it.
extern UINT8 gAdvancedPagesBuilt;
// The blank page shown while a screen is prepared (Kind 2001, ElementId
// 0x1100).
extern SETUP_NODE gSetupRootNode;

// The three font files of the setup, by GUID, in table order: the Latin
// and Cyrillic face, the CJK face, the Hangul face.
inline constexpr EFI_GUID gSetupFontFileGuids[3] = {
    {0x10131007, 0x9EDD, 0x469F, {0xA0, 0x7A, 0x6D, 0x87, 0x5C, 0x1F, 0xF8, 0x5F}},
    {0x5C617E2E, 0xB148, 0x41C2, {0xA6, 0xBA, 0x88, 0x6B, 0xC6, 0xA0, 0x94, 0x20}},
    {0xF1D5B606, 0xABF8, 0x4DD1, {0x93, 0xF3, 0x16, 0x5E, 0xFB, 0x07, 0xC8, 0xA1}},
};

// The boot modes of the hand-off HOB that open the flash utility.
constexpr UINT32 kBootModeFlashUpdate = 0x12;
constexpr UINT32 kBootModeRecovery = 0x20;

// Sets the scale factors for a Width x Height screen; at exactly 1024 x 768
// they are left as they are.
VOID SetupSetScreenScale(UINT32 Width, UINT32 Height);

// The root window with its tooltip and cursor, the render manager over its
// screen view, the runtime's managers and the input dispatcher over the
// content root; and their release at the session's end (focus lists,
// pointer targets, the node tree, the timer, animation and render managers,
// the screen).
EFI_STATUS BuildRootViews();
VOID ReleaseRootViews();

// Builds the screens, hands the POST manager entries over, runs the
// Advanced-mode entry or the flash utility and the main loop, and puts the
// engine's entries back.
VOID SetupGuiMain();

// Reads the three font files from the firmware volumes into the font table;
// a file no volume has is skipped. EFI_SUCCESS always.
EFI_STATUS LoadSetupFonts();

// The releases of a session's end: the pointer driver stopped, the pointer
// device and the fonts given back.
VOID ReleaseSetupSession();

// The reset at the end of a session that asked for one: the setup-exit
// hook, then a full reset through port 0xCF9 when its bit 3 is set, else
// the warm reset service.
VOID SetupResetMachine();

// What the Advanced pages of a visit hold until the session ends, freed
// before the engine's teardown: the form area (tabs, form pages, back
// history), the copies that the entries of list questions own, and the
// entry values. The frame itself goes with the screens (ReleaseAdvancedFrame).
VOID ReleaseAdvancedPages();

// The boot mode of the hand-off HOB (the first of the HOB list), or 0.
UINT32 SetupHandOffBootMode();

/**
  Reads HII string StringId of HiiHandle into *Buffer, a pool buffer of
  *Size bytes that the caller owns (none: size 0), growing it when short.

  @retval EFI_SUCCESS           *Buffer holds the string
  @retval EFI_OUT_OF_RESOURCES  no memory for a larger buffer (the old one is freed, *Buffer null)
  @retval others                as the string read returned
**/
EFI_STATUS HiiGetStringGrowBuffer(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, UINTN* Size, CHAR16** Buffer);
