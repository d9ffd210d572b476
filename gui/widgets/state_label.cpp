// CStateLabel: the views and the image rule.
#include "gui/widgets/state_label.h"

#include "gui/runtime/view/view.h"
#include "gui/widgets/content_fit.h"
#include "gui/widgets/button.h"

namespace {

// Chooses a picture by state and puts it on one of two stacked views that are both fitted to the
// content view. Pointer and state changes meet in ApplyStateColours, which reads State and
// Hovered, so the pointer handlers set Hovered before they call it. ShowImage then finds the
// picture, either in inline data or in an image record, and SetProperties notes which pictures
// exist.
constexpr UINT32 kOverlayHoverColour = 0xFFFFFFFF;

}  // namespace

CStateLabel::CStateLabel(CView* Parent) : CControl(Parent) {
  if (ContentView == nullptr) return;
  BaseView = new CView(ContentView);  // the content view holds the creation references
  OverlayView = new CView(ContentView);
}

CView* CStateLabel::Reserved53() { return BaseView; }

BOOLEAN CStateLabel::HasDisabledImage() const {
  return SpareImageData != nullptr || Images[kDisabledRecord].ImageId != 0;
}

BOOLEAN CStateLabel::HasFocusedImage() const {
  return PressedImageData != nullptr || Images[kFocusedRecord].ImageId != 0;
}

VOID CStateLabel::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // A further enter while Hovered is already 1 stops here, before the base class is called.
  if (State == kControlStateDisabled || State == kControlStateHidden || Hovered == 1) return;
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  Hovered = 1;
  ApplyStateColours();
}

VOID CStateLabel::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) return;
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  Hovered = 0;
  ApplyStateColours();
}

VOID CStateLabel::OnWidthChanged() {
  CView* const Filling[] = {BaseView, OverlayView};
  FitContentWidth(this, Filling, 2);
}

VOID CStateLabel::OnHeightChanged() {
  CView* const Filling[] = {BaseView, OverlayView};
  FitContentHeight(this, Filling, 2);
}

VOID CStateLabel::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  // Taken after the base class has read the list, because the images it names are what the two
  // tests look at.
  ImageFlags[kImageMarkDisabled] = HasDisabledImage() ? 1 : 0;
  ImageFlags[kImageMarkFocused] = HasFocusedImage() ? 1 : 0;
  if (!HasFocusedImage() && OverlayView != nullptr) OverlayView->SetAlpha(0);
  if (BackgroundColour != 0 && BaseView != nullptr) BaseView->SetBackgroundColour(BackgroundColour);
}

VOID CStateLabel::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  if (NewState != kControlStateHidden) ApplyStateColours();
}

BOOLEAN CStateLabel::ShowImage(CView* Target, const VOID* Inline, UINT32 Record) {
  if (Target == nullptr) return FALSE;
  if (Inline != nullptr) {
    Target->SetBackgroundImageEnabled(TRUE);
    // Inline data is itself read as the image's GUID, with id 0, and wins over the record even
    // when that is filled.
    Target->SetImageById(static_cast<const EFI_GUID*>(Inline), 0);
    return TRUE;
  }
  const CONTROL_IMAGE_RECORD& Image = Images[Record];
  // A record needs both an id and a GUID; with either missing, the target keeps what it shows.
  if (Image.ImageId == 0 || Image.Guid == nullptr) return FALSE;
  Target->SetBackgroundImageEnabled(TRUE);
  Target->SetImageById(Image.Guid, Image.ImageId);
  return TRUE;
}

VOID CStateLabel::ApplyStateColours() {
  // Disabled is tested before hover, so a label disabled under the pointer shows no hover picture.
  // Without a disabled image the current picture stays.
  if (State == kControlStateDisabled) {
    if (HasDisabledImage()) ShowImage(BaseView, SpareImageData, kDisabledRecord);
    return;
  }
  if (Hovered != 0) {
    if (!HasFocusedImage()) {
      if (OverlayView != nullptr && OverlayView->GetBackgroundColour() != kOverlayHoverColour) {
        OverlayView->SetBackgroundColour(kOverlayHoverColour);
      }
      return;
    }
    ShowImage(OverlayView, PressedImageData, kFocusedRecord);
    return;
  }
  ShowImage(BaseView, NormalImageData, kNormalRecord);
}
