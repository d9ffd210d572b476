// CSeparator: the line's geometry and colour.
#include "gui/widgets/separator.h"

#include "gui/runtime/view/line_shape.h"
#include "gui/runtime/view/view.h"

namespace {

constexpr INT32 kLineThickness = 2;
constexpr UINT32 kDefaultLineColour = 0xFFFFFFFF;

}  // namespace

CSeparator::CSeparator(CView* Parent) : CControl(Parent) {
  if (ContentView == nullptr) return;
  Line = new CLineShape(ContentView, kLineStyleBar, FALSE);
  if (Line != nullptr) Line->Release();  // the line lives as long as its view
}

CView* CSeparator::Reserved53() { return Line != nullptr ? Line->GetView() : nullptr; }

VOID CSeparator::CentreLine() {
  CView* LineView = Reserved53();
  if (LineView != nullptr && ContentView != nullptr) LineView->SetY(ContentView->GetHeight() / 2);
}

VOID CSeparator::OnXChanged() {
  CView* LineView = Reserved53();
  if (LineView != nullptr) LineView->SetX(0);
}

VOID CSeparator::OnYChanged() { CentreLine(); }

VOID CSeparator::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  CView* LineView = Reserved53();
  if (LineView != nullptr) LineView->SetWidth(ContentView->GetWidth());
}

// The line keeps to the middle also when the height arrives after the
// position, whatever order the layout rows give them in.
VOID CSeparator::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  CView* LineView = Reserved53();
  if (LineView != nullptr) LineView->SetHeight(kLineThickness);
  CentreLine();
}

VOID CSeparator::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  CView* LineView = Reserved53();
  if (LineView != nullptr) LineView->SetForegroundColour(TextColour != 0 ? TextColour : kDefaultLineColour);
}

VOID CSeparator::SetState(UINT32 NewState) { CControl::SetState(NewState); }
