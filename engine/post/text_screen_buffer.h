// TEXT_SCREEN_BUFFER: the memory image of the text screen (31 rows of 100
// cells at most, one attribute byte and one UCS-2 character a cell), the two
// buffers the engine keeps for the life of the driver (the pending one every
// text routine writes, the shown one that mirrors the console), the dirty
// row range, and clearing, saving and restoring the pending buffer.
#pragma once

#include "uefi/uefi_base.h"

constexpr UINTN TEXT_SCREEN_MAX_CELLS = 3100;               // 31 rows x 100 columns
constexpr UINT32 TEXT_SCREEN_TAG_ACTIVE = 0x54434153;       // "SACT"
constexpr UINT32 TEXT_SCREEN_TAG_SAVED = 0x56415353;        // "SSAV"
constexpr UINTN TEXT_SCREEN_NO_DIRTY_ROW = 0xFFFF;
constexpr UINT8 TEXT_SCREEN_DEFAULT_ATTRIBUTE = 0x07;       // light grey on black

#pragma pack(push, 1)
struct TEXT_SCREEN_BUFFER {
  UINT32 Tag;
  UINT8 Attributes[TEXT_SCREEN_MAX_CELLS];
  CHAR16 Characters[TEXT_SCREEN_MAX_CELLS];
};
#pragma pack(pop)
static_assert(sizeof(TEXT_SCREEN_BUFFER) == 9304, "text screen buffer layout");

// The text geometry (initially 31 x 100); they also form the two fields
// after the method slots of the POST manager protocol.
extern UINTN gTextRows;
extern UINTN gTextColumns;
// Sets the text geometry and the POST manager protocol's copy of it, so
// that a caller of the protocol always reads the geometry in use.
VOID SetTextGeometry(UINTN Rows, UINTN Columns);

extern TEXT_SCREEN_BUFFER* gPendingScreen;
extern TEXT_SCREEN_BUFFER* gShownScreen;

// Rows of the pending buffer not yet flushed (TEXT_SCREEN_NO_DIRTY_ROW: none).
extern UINTN gDirtyFirstRow;
extern UINTN gDirtyLastRow;

// The geometry as the buffers can hold it: the columns (at most 3100) and
// the rows that fit in 3100 cells at that width. 0 when either is 0.
UINTN TextScreenColumns();
UINTN TextScreenRows();
// Cell index of (Column, Row), or TEXT_SCREEN_MAX_CELLS when the cell is
// outside the usable screen.
UINTN TextCellIndex(UINTN Column, UINTN Row);

// Widens the dirty range by the rows First to Last (in either order).
VOID MarkTextRowsDirty(UINTN First, UINTN Last);

// Allocates both buffers (zeroed, the pending one tagged "SACT") unless they
// exist. An allocation failure leaves the pointer empty.
// @retval EFI_SUCCESS           Both buffers exist.
// @retval EFI_OUT_OF_RESOURCES  One of them could not be allocated.
EFI_STATUS AllocateTextScreenBuffers();
// Frees and reallocates both buffers (the shown one zeroed), then clears the
// pending one. Attribute is not used.
// @retval EFI_SUCCESS           Both buffers exist.
// @retval EFI_OUT_OF_RESOURCES  An allocation failed (that buffer is none).
EFI_STATUS AllocateScreenBuffers(UINTN Attribute);
// Pending buffer: tag "SACT", every attribute 7, every character a blank.
VOID ClearPendingScreen(UINTN Attribute);
// ClearPendingScreen; with a console also clears it (cursor off, attribute
// 7); every row becomes dirty.
VOID ClearScreen(UINTN Attribute);
// A new copy of the pending buffer tagged "SSAV", or null.
TEXT_SCREEN_BUFFER* SaveScreenBuffer();
// For a copy tagged "SSAV": both buffers are zeroed, the copy becomes the
// pending buffer (tag "SACT"), every row is flushed, and the copy is freed.
// Any other copy is ignored (and not freed).
VOID RestoreScreenBuffer(TEXT_SCREEN_BUFFER* Copy);
// The cell gets Character with attribute 0x0F; an index outside the screen
// is ignored.
VOID PutScreenCell(CHAR16 Character, UINTN CellIndex);
