// CWidget: a graphical object with a box. It owns its view under the
// parent's view and a content view inset in it for children, draws an
// optional glow, frame and fill with rounded corners, and lets a press move
// the view with the pointer, resize it by dragging, or fling its content.
#pragma once

#include "gui/runtime/view/gui_object.h"

class CDragHandler;
class CFlingScroller;
class CVelocityTracker;

// Box defaults of a widget.
constexpr INT32 kWidgetContentInset = 30;
constexpr UINT32 kWidgetFillColour = 0x80FFFFFF;
constexpr UINT32 kWidgetFrameColour = 0xFF404040;
constexpr UINT32 kWidgetGlowColour = 0xFF000000;
constexpr INT32 kWidgetCornerRadius = 5;
constexpr INT32 kWidgetBoxInset = 10;

// Virtual operations: the 39 of CGuiObject, overriding 2, 4, 5, 26, 27 and
// the destructor (36), then slot 39. The companions of the three pointer
// modes are created with the widget, aimed at its view (the fling scroller
// moving along both axes); a widget whose companion could not be created
// treats a press in that mode as handled and does nothing more.
//
// Reserved slots (table per class): none of its own; those of CGuiObject
// (8, 9, 11-13, 17-20) are kept.
class CWidget : public CGuiObject {
 public:
  // The view under Parent (the widget its listener, HasContent set, the
  // parent's layout told of it) and the content view under that view
  // (ClipChildren set, at the content inset). With a null parent the view
  // has no parent and keeps its creation reference for the creator.
  explicit CWidget(CView* Parent);

  VOID OnDraw(GfxCanvas* Canvas) override;                                    // slot 2
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;  // slot 4
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;    // slot 5
  VOID OnWidthChanged() override;                                             // slot 26
  VOID OnHeightChanged() override;                                            // slot 27
  // Slot 36: the fling's animation leaves the animation manager; the views
  // belong to the view tree and stay.
  ~CWidget() override;
  // Slot 39: copies the velocity tracker (the move mode's companion, its
  // Active byte telling a drag in progress) into *Out and returns Out; null
  // (and *Out untouched) for a null Out or when the widget has no tracker.
  virtual CVelocityTracker* GetDragState(CVelocityTracker* Out);

  CView* GetContentView() const { return ContentView; }
  CVelocityTracker* GetVelocityTracker() const { return Tracker; }
  CDragHandler* GetDragHandler() const { return Drag; }
  CFlingScroller* GetFlingScroller() const { return Fling; }

  // Fields the widget classes read and write.
  INT32 ContentInsetX = kWidgetContentInset;
  INT32 ContentInsetY = kWidgetContentInset;
  UINT32 FillColour = kWidgetFillColour;
  UINT32 FrameColour = kWidgetFrameColour;
  UINT32 GlowColour = kWidgetGlowColour;
  INT32 CornerRadius = kWidgetCornerRadius;
  INT32 BoxInset = kWidgetBoxInset;
  BOOLEAN MoveEnabled = FALSE;   // a press brings the view to the front and moves it with the pointer
  BOOLEAN DragEnabled = FALSE;   // a press starts the drag handler (resizing)
  BOOLEAN FlingEnabled = FALSE;  // a press starts the fling scroller

 protected:
  CVelocityTracker* Tracker = nullptr;
  CDragHandler* Drag = nullptr;
  CFlingScroller* Fling = nullptr;
  CView* ContentView = nullptr;

 private:
  enum Companion : UINT8 { kCompanionTracker, kCompanionDrag, kCompanionFling };
  VOID CreateCompanions();
  VOID DestroyCompanions();
  VOID PassToCompanion(Companion Which, BOOLEAN Press);
};
