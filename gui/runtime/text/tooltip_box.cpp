// The tooltip box: its view and label, the text copy with the sizing, and
// the label kept at the inset when the box moves or changes width.
#include "gui/runtime/text/tooltip_box.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/object_view.h"
#include "gui/runtime/view/view.h"

namespace {

constexpr UINT32 kTooltipBackground = 0xFFFFFFFF;
constexpr UINT32 kTooltipText = 0xFF000000;
constexpr float kTooltipTextSize = 12.0f;

}  // namespace

CTooltipBox::CTooltipBox(CView* Parent) {
  CView* Own = CreateObjectView(this, Parent);
  if (Own == nullptr) {
    return;
  }
  Own->SetAutoHeight(TRUE);
  // The box's own size first: set after the label's, it would narrow the
  // label (OnWidthChanged) to the box's 100 pixels.
  Own->SetWidth(100);
  Own->SetHeight(100);
  Own->SetBackgroundColour(kTooltipBackground);
  Own->SetVisible(FALSE);
  Label = new CTextLabel(Own);
  if (Label != nullptr) {
    Label->Release();
    if (Label->GetView() == nullptr) {
      Label = nullptr;
    }
  }
  if (Label != nullptr) {
    Label->TextSize = static_cast<INT32>(kTooltipTextSize * GuiScaleY);
    CView* LabelView = Label->GetView();
    LabelView->SetForegroundColour(kTooltipText);
    LabelView->SetAutoHeight(TRUE);
    LabelView->SetWidth(kLabelWidth);
    Label->TextVAlign = kLabelAlignCentre;
    // At its inset from the start, so that moving the box does not move
    // the label and resize the box to it.
    LabelView->SetX(kInset);
    LabelView->SetY(kInset);
  }
}

CTooltipBox::~CTooltipBox() { FreePoolAndClear(&TextBuffer); }

EFI_STATUS CTooltipBox::SetText(const CHAR16* Text) {
  if (Label == nullptr || View == nullptr) {
    return EFI_NOT_READY;
  }
  CHAR16* Copy = DuplicateWideString(Text != nullptr ? Text : u"");
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = Label->SetText(Copy);
  if (EFI_ERROR(Status)) {
    PoolFree(Copy);
    return Status;
  }
  FreePoolAndClear(&TextBuffer);
  TextBuffer = Copy;
  CView* LabelView = Label->GetView();
  View->SetWidth(LabelView->GetWidth() + 2 * kInset);
  View->SetHeight(LabelView->GetHeight() + 2 * kInset);
  LabelView->RequestLayout();
  return EFI_SUCCESS;
}

VOID CTooltipBox::OnXChanged() {
  if (Label != nullptr && Label->GetView() != nullptr) {
    Label->GetView()->SetX(kInset);
  }
}

VOID CTooltipBox::OnYChanged() {
  if (Label != nullptr && Label->GetView() != nullptr) {
    Label->GetView()->SetY(kInset);
  }
}

VOID CTooltipBox::OnWidthChanged() {
  if (Label != nullptr && Label->GetView() != nullptr && View != nullptr) {
    Label->GetView()->SetWidth(View->GetWidth() - 2 * kInset);
  }
}
