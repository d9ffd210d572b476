// CStateLabel: a picture with one image per control state: the normal
// image, the disabled image while disabled, and the focused image as an
// overlay while the pointer is over it. The backgrounds, frames, logos and
// icons of the layout rows.
#pragma once

#include "gui/runtime/control/control.h"

class CStateLabel : public CControl {
 public:
  // The image records the label reads: normal (record 0, inline data at
  // NormalImageData), focused (record 1, PressedImageData: tags 324, 368,
  // 373) and disabled (record 2, SpareImageData: set by its users).
  static constexpr UINT32 kNormalRecord = 0;
  static constexpr UINT32 kFocusedRecord = 1;
  static constexpr UINT32 kDisabledRecord = 2;

  // The base view and the overlay view on top of it, under the content view.
  explicit CStateLabel(CView* Parent);

  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // The base tags; marks which images exist; without a focused image the
  // overlay is transparent; a background colour goes to the base view.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // State 2 hides the view; other states show their picture.
  VOID SetState(UINT32 NewState) override;
  // The base view.
  CView* Reserved53() override;
  // Disabled: the disabled image when there is one; hovered: the focused
  // image on the overlay (white without one); else the normal image.
  VOID ApplyStateColours() override;

  BOOLEAN HasDisabledImage() const;
  BOOLEAN HasFocusedImage() const;
  CView* GetBaseView() const { return BaseView; }
  CView* GetOverlayView() const { return OverlayView; }

 protected:
  // Shows the image of a record on Target (inline data first); FALSE when
  // the record has none.
  BOOLEAN ShowImage(CView* Target, const VOID* Inline, UINT32 Record);

  CView* BaseView = nullptr;
  CView* OverlayView = nullptr;
};
