// The engine's POST_MANAGER_PROTOCOL instance: the POST message methods on
// the text screen, the graphics text, the switch to the text POST screen,
// the POST cursor, the progress bar and the state methods. The popup
// methods go to the POST display override when another driver installed
// one, else to the engine's own text-mode popups (post_popups.h).
#include "engine/core/post_manager_protocol.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/post_and_boot_flow.h"
#include "engine/post/post_display_override.h"
#include "engine/post/post_message_area.h"
#include "engine/post/post_popups.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"

UINT8 gPostTextAttribute = 0x07;

namespace {

constexpr UINTN kGraphicsTextHeight = 19;
EFI_GRAPHICS_OUTPUT_BLT_PIXEL gProgressBackground = {0x00, 0x00, 0x00, 0x00};
EFI_GRAPHICS_OUTPUT_BLT_PIXEL gProgressFrame = {0xC0, 0xC0, 0xC0, 0x00};
EFI_GRAPHICS_OUTPUT_BLT_PIXEL gProgressBar = {0xC0, 0xC0, 0xC0, 0x00};

BOOLEAN NoConsole() { return gST == nullptr || gST->ConOut == nullptr; }

EFI_GRAPHICS_OUTPUT_BLT_PIXEL PixelOf(UINT32 Color) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL pixel = {(UINT8)Color, (UINT8)(Color >> 8), (UINT8)(Color >> 16), 0};
  return pixel;
}

// Renders Text into a new image of its width and 19 rows (the rows the
// font's line does not fill keep the background).
EFI_STATUS RenderGraphicsText(const CHAR16* Text, EFI_GRAPHICS_OUTPUT_BLT_PIXEL Foreground,
                              EFI_GRAPHICS_OUTPUT_BLT_PIXEL Background, EFI_GRAPHICS_OUTPUT_BLT_PIXEL** Image,
                              UINTN* Width) {
  UINTN width = 0, size = 0;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* measured = nullptr;
  EFI_STATUS status = HiiRenderString(Text, Foreground, Background, &width, &measured, &size);
  PoolFree(measured);
  if (EFI_ERROR(status)) return status;
  if (width == 0 || width > 0xFFFF) return EFI_NOT_FOUND;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels =
      (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)PoolAlloc(width * kGraphicsTextHeight * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  if (pixels == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < width * kGraphicsTextHeight; ++i) pixels[i] = Background;
  EFI_FONT_DISPLAY_INFO info = {};
  info.ForegroundColor = Foreground;
  info.BackgroundColor = Background;
  info.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_SYS_STYLE;
  EFI_IMAGE_OUTPUT image = {};
  image.Width = (UINT16)width;
  image.Height = (UINT16)kGraphicsTextHeight;
  image.Image.Bitmap = pixels;
  EFI_IMAGE_OUTPUT* target = &image;
  EFI_HII_FONT_PROTOCOL* font = HiiFontProtocol();
  status = font == nullptr ? EFI_NOT_FOUND
                           : font->StringToImage(font, EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X |
                                                           EFI_HII_OUT_FLAG_CLIP_CLEAN_Y,
                                                 const_cast<CHAR16*>(Text), &info, &target, 0, 0, nullptr, nullptr,
                                                 nullptr);
  if (EFI_ERROR(status)) {
    PoolFree(pixels);
    return status;
  }
  *Image = pixels;
  *Width = width;
  return EFI_SUCCESS;
}

}  // namespace

/**
  Writes a message into the scrolling POST message area.
  @retval EFI_SUCCESS            Written.
  @retval EFI_INVALID_PARAMETER  Message is null.
  @retval EFI_UNSUPPORTED        POST messages are switched off (setup runs).
  @retval EFI_NOT_READY          No console.
**/
static EFI_STATUS EFIAPI ShowPostMessage(CHAR16* Message) {
  if (!gPostMessagesEnabled) return EFI_UNSUPPORTED;
  if (NoConsole()) return EFI_NOT_READY;
  if (Message == nullptr) return EFI_INVALID_PARAMETER;
  return PostMessageWrite(Message, TRUE);
}

/**
  Writes a message at the POST cursor.
  @retval EFI_SUCCESS            Written.
  @retval EFI_INVALID_PARAMETER  Message is null.
  @retval EFI_UNSUPPORTED        POST messages are off, or Mode is not 1.
  @retval EFI_NOT_READY          No console.
**/
static EFI_STATUS EFIAPI ShowPostMessageAtCursor(CHAR16* Message, UINTN Mode) {
  if (!gPostMessagesEnabled) return EFI_UNSUPPORTED;
  if (NoConsole()) return EFI_NOT_READY;
  if (Mode != 1) return EFI_UNSUPPORTED;
  if (Message == nullptr) return EFI_INVALID_PARAMETER;
  return PostMessageWrite(Message, FALSE);
}

/**
  Draws a text with the HII font on the logo screen at a placement.
  @retval EFI_SUCCESS            Drawn, or the text is empty.
  @retval EFI_INVALID_PARAMETER  Text is null.
  @retval EFI_NOT_READY          No console.
  @retval EFI_UNSUPPORTED        No HII protocols, no graphics output or
                                 resolution, or the logo screen is not up.
  @retval others                 The rendering's error.
**/
static EFI_STATUS EFIAPI DrawPostGraphicsText(CHAR16* Text, UINTN X, UINTN Y, UINTN Placement, UINT32 Foreground,
                                              UINT32 Background) {
  if (NoConsole()) return EFI_NOT_READY;
  RelocateGraphicsOutput();
  UINT32 width = 0, height = 0;
  if (EFI_ERROR(HiiLocateProtocols()) || EFI_ERROR(GetScreenResolution(&width, &height)) || width == 0 ||
      height == 0 || !gLogoScreenShown)
    return EFI_UNSUPPORTED;
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  if (Text[0] == 0) return EFI_SUCCESS;
  if (X > 0xFFFF || Y > 0xFFFF) return EFI_INVALID_PARAMETER;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* image = nullptr;
  UINTN imageWidth = 0;
  EFI_STATUS status = RenderGraphicsText(Text, PixelOf(Foreground), PixelOf(Background), &image, &imageWidth);
  if (EFI_ERROR(status)) return status;
  DrawImageAt(image, Placement, imageWidth, kGraphicsTextHeight, (INTN)X, (INTN)Y, imageWidth);
  PoolFree(image);
  return status;
}

/**
  A message box: the override's when one is installed.
  @retval EFI_NOT_READY    No console.
  @retval others           The override's status, else ShowPostMessageBox's.
**/
static EFI_STATUS EFIAPI PostMessageBox(CHAR16* Title, CHAR16* Message, UINT8 BoxType, UINT8* Button) {
  if (NoConsole()) return EFI_NOT_READY;
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->MessageBox != nullptr)
    return gPostDisplayOverride->MessageBox(Title, Message, BoxType, Button);
  return ShowPostMessageBox(Title, Message, BoxType, Button);
}

/**
  Leaves the logo screen for the text POST screen.
  @retval EFI_SUCCESS      Switched.
  @retval EFI_UNSUPPORTED  POST messages are off, the logo screen is not up,
                           or there is no graphics output.
**/
static EFI_STATUS EFIAPI SwitchToPostTextScreen() {
  if (!gPostMessagesEnabled || !gLogoScreenShown) return EFI_UNSUPPORTED;
  RelocateGraphicsOutput();
  if (gGraphicsOutput == nullptr) return EFI_UNSUPPORTED;
  gLogoScreenShown = 0;
  ClearGraphicsScreen();
  InvalidateBootLogoTable();
  if (gTextRows != 0) MarkTextRowsDirty(0, gTextRows - 1);
  FlushScreenBuffer();
  DrawTextPostScreen();
  return EFI_SUCCESS;
}

/**
  Moves the POST cursor.
  @retval EFI_SUCCESS      Moved.
  @retval EFI_UNSUPPORTED  The position is outside the text screen.
**/
static EFI_STATUS EFIAPI SetPostCursor(UINTN Column, UINTN Row) {
  if (Column >= TextScreenColumns() || Row >= TextScreenRows()) return EFI_UNSUPPORTED;
  gPostCursorColumn = Column;
  gPostCursorRow = Row;
  return EFI_SUCCESS;
}

/**
  The POST cursor, each coordinate limited to the last column or row.
  @retval EFI_SUCCESS            Written.
  @retval EFI_INVALID_PARAMETER  An output is null.
**/
static EFI_STATUS EFIAPI GetPostCursor(UINTN* Column, UINTN* Row) {
  if (Column == nullptr || Row == nullptr) return EFI_INVALID_PARAMETER;
  UINTN columns = TextScreenColumns(), rows = TextScreenRows();
  *Column = columns != 0 && gPostCursorColumn >= columns ? columns - 1 : gPostCursorColumn;
  *Row = rows != 0 && gPostCursorRow >= rows ? rows - 1 : gPostCursorRow;
  return EFI_SUCCESS;
}

/**
  Starts the POST progress bar (the override's when one is installed).
  @retval EFI_SUCCESS            Started.
  @retval EFI_INVALID_PARAMETER  No steps, or a bar narrower than its steps.
  @retval others                 The override's status.
**/
static EFI_STATUS EFIAPI ProgressBarStart(UINTN X, UINTN Y, UINTN Width, UINTN Height, UINTN Steps) {
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->ProgressBarStart != nullptr)
    return gPostDisplayOverride->ProgressBarStart(X, Y, Width, Height, Steps);
  if (Steps == 0 || Width / Steps == 0) return EFI_INVALID_PARAMETER;
  POST_PROGRESS_BAR& bar = gPostProgressBar;
  bar.X = X;
  bar.Y = Y;
  bar.Step = Width / Steps;
  bar.Width = bar.Step * Steps;
  bar.Height = Height;
  bar.Background = &gProgressBackground;
  bar.Frame = &gProgressFrame;
  bar.Bar = &gProgressBar;
  bar.LogoDrawn = 0;
  bar.Active = 1;
  return EFI_SUCCESS;
}

/**
  Advances the POST progress bar one step (the override's when installed).
  @retval EFI_SUCCESS      Advanced.
  @retval EFI_UNSUPPORTED  No bar was started.
  @retval others           The override's status.
**/
static EFI_STATUS EFIAPI ProgressBarAdvance() {
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->ProgressBarAdvance != nullptr)
    return gPostDisplayOverride->ProgressBarAdvance();
  if (!gPostProgressBar.Active) return EFI_UNSUPPORTED;
  ProgressBarRedraw();
  return EFI_SUCCESS;
}

static UINT64 EFIAPI GetPostState() { return PostState; }

/**
  A timed information box: the override's when one is installed.
  @retval EFI_NOT_READY    No console.
  @retval others           The override's status, else that of the engine's
                           own popup (post_popups.h).
**/
static EFI_STATUS EFIAPI PostInfoBox(CHAR16* Title, CHAR16* Message, UINTN Seconds, EFI_EVENT* TimerEvent) {
  if (NoConsole()) return EFI_NOT_READY;
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->InfoBox != nullptr)
    return gPostDisplayOverride->InfoBox(Title, Message, Seconds, TimerEvent);
  return ShowPostInfoBox(Title, Message, Seconds, TimerEvent);
}

static EFI_STATUS EFIAPI SetPostTextAttribute(UINT8 Attribute) {
  gPostTextAttribute = Attribute;
  return EFI_SUCCESS;
}

/**
  A menu: the override's when one is installed.
  @retval EFI_NOT_READY    No console, or the POST flow has not started.
  @retval others           The override's status, else that of the engine's
                           own popup (post_popups.h).
**/
static EFI_STATUS EFIAPI PostMenu(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, EFI_STRING_ID Help, VOID* Items,
                                  UINT16 ItemCount, UINT16* Selection) {
  if (NoConsole() || PostState < 3) return EFI_NOT_READY;
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->Menu != nullptr)
    return gPostDisplayOverride->Menu(HiiHandle, Title, Help, Items, ItemCount, Selection);
  return ShowPostMenu(HiiHandle, Title, Help, (POPUP_MENU_ITEM*)Items, ItemCount, Selection);
}

/**
  A message box with buttons and hot keys: the override's when installed.
  @retval EFI_NOT_READY    No console.
  @retval others           The override's status, else that of the engine's
                           own popup (post_popups.h).
**/
static EFI_STATUS EFIAPI PostMessageBoxEx(CHAR16* Title, CHAR16* Message, CHAR16* Legend, UINT32 TypeFlags,
                                          UINT8 BoxKind, UINT16* ButtonIds, UINT16 ButtonCount, VOID* HotKeys,
                                          UINT16 HotKeyCount, UINT8* Button, VOID* HotKey) {
  if (NoConsole()) return EFI_NOT_READY;
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->MessageBoxEx != nullptr)
    return gPostDisplayOverride->MessageBoxEx(Title, Message, Legend, TypeFlags, BoxKind, ButtonIds, ButtonCount,
                                              HotKeys, HotKeyCount, Button, HotKey);
  return ShowPostMessageBoxEx(Title, Message, Legend, TypeFlags, BoxKind, ButtonIds, ButtonCount,
                              (const POST_HOT_KEY*)HotKeys, HotKeyCount, Button, (POST_HOT_KEY*)HotKey);
}

/**
  A progress box: the override's when one is installed.
  @retval EFI_NOT_READY    No console.
  @retval others           The override's status, else that of the engine's
                           own popup (post_popups.h).
**/
static EFI_STATUS EFIAPI PostProgressBox(UINT8 Action, CHAR16* Title, CHAR16* Message, CHAR16* Legend,
                                         UINTN Percent, VOID** BoxHandle, VOID* HotKey) {
  if (NoConsole()) return EFI_NOT_READY;
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->ProgressBox != nullptr)
    return gPostDisplayOverride->ProgressBox(Action, Title, Message, Legend, Percent, BoxHandle, HotKey);
  return ShowPostProgressBox(Action, Title, Message, Legend, Percent, BoxHandle, (POST_HOT_KEY*)HotKey);
}

static EFI_STATUS EFIAPI GetPostTextAttribute(UINT8* Attribute) {
  if (Attribute == nullptr) return EFI_INVALID_PARAMETER;
  *Attribute = gPostTextAttribute;
  return EFI_SUCCESS;
}

/**
  An entry form: the override's when one is installed.
  @retval EFI_NOT_READY    No console.
  @retval others           The override's status, else that of the engine's
                           own popup (post_popups.h).
**/
static EFI_STATUS EFIAPI PostEntryForm(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, VOID* Fields,
                                       UINT16 FieldCount, VOID* ValidationCallback) {
  if (NoConsole()) return EFI_NOT_READY;
  if (!EFI_ERROR(LocatePostDisplayOverride()) && gPostDisplayOverride->EntryForm != nullptr)
    return gPostDisplayOverride->EntryForm(HiiHandle, Title, Fields, FieldCount, ValidationCallback);
  return ShowPostEntryForm(HiiHandle, Title, (POST_ENTRY_FIELD*)Fields, FieldCount,
                           (POST_ENTRY_VALIDATE)ValidationCallback);
}

POST_MANAGER_PROTOCOL gPostManager = {
    RunPostAndBoot,   ShowPostMessage,   ShowPostMessageAtCursor, DrawPostGraphicsText, PostMessageBox,
    SwitchToPostTextScreen, SetPostCursor, GetPostCursor,   ProgressBarStart,     ProgressBarAdvance,
    GetPostState,     PostInfoBox,       SetPostTextAttribute,    PostMenu,             PostMessageBoxEx,
    PostProgressBox,  GetPostTextAttribute, PostEntryForm,     31,                   100,
};
