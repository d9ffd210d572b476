// CView: the property getters and setters other than position and size,
// each with the invalidation or layout request its property needs.
#include "gui/runtime/view/view.h"

#include "gui/runtime/view/layout.h"

// These accessors store a view's properties and start whatever work a change calls for: a repaint
// through Invalidate, dropping cached pixels through ClearCachesUpward, or a layout pass through
// RequestLayout. Setters that do none of these only record a value for other code, such as hit
// testing, focus search or AutoSize, to read later. Flags are mostly reduced to TRUE or FALSE, and
// coordinates, margins and paddings are clamped before they are stored. Alignment and visibility
// go further and rearrange views within the call.
INT32 CView::GetId() { return Id; }
VOID CView::SetId(INT32 Value) { Id = Value; }

INT32 CView::GetRotation() { return Rotation; }
VOID CView::SetRotation(INT32 Degrees) {
  // Invalidated on both sides of the store: first the area covered at the old angle, then the one
  // at the new. A single call would miss one of them.
  Invalidate();
  Rotation = Degrees;
  Invalidate();
  ClearCachesUpward(this);
}

INT32 CView::GetPivotX() { return PivotX; }
VOID CView::SetPivotX(INT32 Value) {
  Invalidate();
  // Clamped in both directions, so a negative pivot is kept as long as it is within the limit.
  PivotX = GuiClampSigned(Value, kGuiCoordinateLimit);
  Invalidate();
}

INT32 CView::GetPivotY() { return PivotY; }
VOID CView::SetPivotY(INT32 Value) {
  Invalidate();
  PivotY = GuiClampSigned(Value, kGuiCoordinateLimit);
  Invalidate();
}

UINT8 CView::GetAlpha() { return Alpha; }
// The area is repainted, and every view above that caches its subtree
// drops the cache, which holds the old alpha's pixels.
VOID CView::SetAlpha(UINT8 Value) {
  // Compared before the store, or the old value would be lost. Setting the same alpha again still
  // repaints but leaves the caches above alone.
  BOOLEAN Changed = Value != Alpha;
  Alpha = Value;
  Invalidate();
  if (Changed) {
    ClearCachesUpward(Parent);
  }
}

UINT32 CView::GetBackgroundColour() { return BackgroundColour; }
VOID CView::SetBackgroundColour(UINT32 Argb) {
  BackgroundColour = Argb;
  // Any colour marks the view as having content, even one with zero alpha.
  HasContent = TRUE;
  RequestLayout();
}

UINT32 CView::GetForegroundColour() { return ForegroundColour; }
VOID CView::SetForegroundColour(UINT32 Argb) {
  ForegroundColour = Argb;
  HasContent = TRUE;
  RequestLayout();
}

BOOLEAN CView::GetCacheEnabled() { return CacheEnabled; }
VOID CView::SetCacheEnabled(BOOLEAN Value) {
  CacheEnabled = Value ? TRUE : FALSE;
  // Dropped whether caching goes on or off, so that a view that starts caching again does not show
  // an image from before.
  CacheValid = FALSE;
  Invalidate();
}

BOOLEAN CView::GetFocusable() { return Focusable; }
// Focus search reads this flag when it runs, and also requires the view to be visible, enabled and
// to have a listener.
VOID CView::SetFocusable(BOOLEAN Value) { Focusable = Value ? TRUE : FALSE; }
BOOLEAN CView::GetPassKeysToNext() { return PassKeysToNext; }
VOID CView::SetPassKeysToNext(BOOLEAN Value) { PassKeysToNext = Value ? TRUE : FALSE; }

BOOLEAN CView::GetClipChildren() { return ClipChildren; }
// Clipping also limits HitTest to children under a point inside this view, and makes this view the
// viewport that FindViewport returns for views below it.
VOID CView::SetClipChildren(BOOLEAN Value) {
  ClipChildren = Value ? TRUE : FALSE;
  RequestLayout();
}

BOOLEAN CView::GetUserFlag() { return UserFlag; }
// Stored as given, unlike the other flags, so the getter returns the caller's exact value.
VOID CView::SetUserFlag(BOOLEAN Value) { UserFlag = Value; }
BOOLEAN CView::GetEnabled() { return Enabled; }
VOID CView::SetEnabled(BOOLEAN Value) { Enabled = Value ? TRUE : FALSE; }

BOOLEAN CView::GetBoxGlow() { return BoxGlow; }
VOID CView::SetBoxGlow(BOOLEAN Value) {
  BoxGlow = Value ? TRUE : FALSE;
  // Turning the glow on marks the view as having content; turning it off leaves that mark, since
  // something else may have set it.
  if (Value) {
    HasContent = TRUE;
  }
  RequestLayout();
}

BOOLEAN CView::GetBoxFrame() { return BoxFrame; }
VOID CView::SetBoxFrame(BOOLEAN Value) {
  BoxFrame = Value ? TRUE : FALSE;
  if (Value) {
    HasContent = TRUE;
  }
  RequestLayout();
}

BOOLEAN CView::GetBoxFill() { return BoxFill; }
VOID CView::SetBoxFill(BOOLEAN Value) {
  BoxFill = Value ? TRUE : FALSE;
  if (Value) {
    HasContent = TRUE;
  }
  RequestLayout();
}

INT32 CView::GetHAlign() { return HAlign; }
// The view moves before this returns, using the margin stored at that time: width 20 in a parent
// of 100 with margin 7 goes to x 73 for the end alignment. ApplyAlignment redoes both axes and the
// whole subtree. An unknown value is stored but moves nothing.
VOID CView::SetHAlign(INT32 Value) {
  HAlign = Value;
  ApplyAlignment();
  RequestLayout();
}

INT32 CView::GetVAlign() { return VAlign; }
VOID CView::SetVAlign(INT32 Value) {
  VAlign = Value;
  ApplyAlignment();
  RequestLayout();
}

BOOLEAN CView::GetVisible() { return Visible; }
// A change repaints the area the view covers (a hidden view's pixels leave
// the screen, a shown one's appear) and drops the caches above it.
VOID CView::SetVisible(BOOLEAN Value) {
  // The incoming value is reduced to TRUE or FALSE first, so another non-zero value on a visible
  // view does not count as a change.
  BOOLEAN Changed = Visible != (Value ? TRUE : FALSE);
  Visible = Value ? TRUE : FALSE;
  if (Changed) {
    Invalidate();
    ClearCachesUpward(Parent);
  }
  // From here on the work is done even when the value did not change. The view's own layout is
  // arranged directly, without a notification, while the parent's RunLayout also notifies the
  // parent's subscribers.
  RequestLayout();
  if (Layout != nullptr) {
    Layout->Arrange(this);
  }
  if (Parent != nullptr) {
    Parent->RunLayout();
  }
}

BOOLEAN CView::GetUseParentOrigin() { return UseParentOrigin; }
VOID CView::SetUseParentOrigin(BOOLEAN Value) { UseParentOrigin = Value ? TRUE : FALSE; }
CView* CView::GetChildOrigin() { return ChildOrigin; }
// No reference is taken here, so the caller must keep the view alive for as long as it is set.
VOID CView::SetChildOrigin(CView* Value) { ChildOrigin = Value; }

BOOLEAN CView::GetShadowEnabled() { return ShadowEnabled; }
VOID CView::SetShadowEnabled(BOOLEAN Value) {
  Invalidate();
  ShadowEnabled = Value ? TRUE : FALSE;
  Invalidate();
  // Starts at the parent: the caches above hold the old shadow's pixels.
  ClearCachesUpward(Parent);
}

INT32 CView::GetGlowBlurStyle() { return GlowBlurStyle; }
VOID CView::SetGlowBlurStyle(INT32 Value) { GlowBlurStyle = Value; }

INT32 CView::GetShadowRadius() { return ShadowRadius; }
VOID CView::SetShadowRadius(INT32 Value) {
  Invalidate();
  ShadowRadius = GuiClampSize(Value);
  Invalidate();
  ClearCachesUpward(Parent);
}

INT32 CView::GetAlignMarginX() { return AlignMarginX; }
// Moves nothing by itself; the margin counts from the next ApplyAlignment, so set it before the
// alignment.
VOID CView::SetAlignMarginX(INT32 Value) { AlignMarginX = GuiClampSigned(Value, kGuiCoordinateLimit); }
INT32 CView::GetAlignMarginY() { return AlignMarginY; }
VOID CView::SetAlignMarginY(INT32 Value) { AlignMarginY = GuiClampSigned(Value, kGuiCoordinateLimit); }

float CView::GetFloatTag() { return FloatTag; }
VOID CView::SetFloatTag(float Value) {
  FloatTag = Value;
  RequestLayout();
}

BOOLEAN CView::GetHitTestable() { return HitTestable; }
// HitTest uses this only when asked for hit-testable views. A child with it off is then passed
// over, yet its own hit-testable children can still answer.
VOID CView::SetHitTestable(BOOLEAN Value) { HitTestable = Value ? TRUE : FALSE; }
BOOLEAN CView::GetBlurBackdrop() { return BlurBackdrop; }
VOID CView::SetBlurBackdrop(BOOLEAN Value) { BlurBackdrop = Value ? TRUE : FALSE; }
VOID* CView::GetAuxPointer() { return AuxPointer; }

BOOLEAN CView::GetBackgroundImageEnabled() { return BackgroundImageEnabled; }
VOID CView::SetBackgroundImageEnabled(BOOLEAN Value) {
  BackgroundImageEnabled = Value ? TRUE : FALSE;
  if (Value) {
    HasContent = TRUE;
  }
  RequestLayout();
}

BOOLEAN CView::GetHasContent() { return HasContent; }
// The colour, box and image setters here only ever raise this flag, so it has to be lowered
// through this one.
VOID CView::SetHasContent(BOOLEAN Value) { HasContent = Value ? TRUE : FALSE; }
BOOLEAN CView::GetOpaque() { return Opaque; }
VOID CView::SetOpaque(BOOLEAN Value) { Opaque = Value ? TRUE : FALSE; }
BOOLEAN CView::GetLayoutExcluded() { return LayoutExcluded; }
VOID CView::SetLayoutExcluded(BOOLEAN Value) { LayoutExcluded = Value ? TRUE : FALSE; }
UINT8 CView::GetByteTag() { return ByteTag; }
VOID CView::SetByteTag(UINT8 Value) { ByteTag = Value; }
INT32 CView::GetPaddingX() { return PaddingX; }
// Read at the next AutoSize, which adds both paddings to the width. A negative padding is allowed
// and narrows the result.
VOID CView::SetPaddingX(INT32 Value) { PaddingX = GuiClampSigned(Value, kGuiCoordinateLimit); }
INT32 CView::GetPaddingY() { return PaddingY; }
VOID CView::SetPaddingY(INT32 Value) { PaddingY = GuiClampSigned(Value, kGuiCoordinateLimit); }
BOOLEAN CView::GetAutoSize() { return AutoSizeEnabled; }
// Covers both axes, whatever the width and height flags say. Setting it does not resize the view;
// that waits for the next AutoSize.
VOID CView::SetAutoSize(BOOLEAN Value) { AutoSizeEnabled = Value ? TRUE : FALSE; }
BOOLEAN CView::GetAutoWidth() { return AutoWidth; }
VOID CView::SetAutoWidth(BOOLEAN Value) { AutoWidth = Value ? TRUE : FALSE; }
BOOLEAN CView::GetAutoHeight() { return AutoHeight; }
VOID CView::SetAutoHeight(BOOLEAN Value) { AutoHeight = Value ? TRUE : FALSE; }
BOOLEAN CView::GetKeepInViewport() { return KeepInViewport; }
VOID CView::SetKeepInViewport(BOOLEAN Value) { KeepInViewport = Value ? TRUE : FALSE; }
BOOLEAN CView::GetUseColorMatrix() { return UseColorMatrix; }
VOID CView::SetUseColorMatrix(BOOLEAN Value) { UseColorMatrix = Value ? TRUE : FALSE; }

float CView::GetScale() { return Scale; }
VOID CView::SetScale(float Value) {
  Scale = Value;
  RequestLayout();
}

BOOLEAN CView::GetKeepContents() { return KeepContents; }
VOID CView::SetKeepContents(BOOLEAN Value) { KeepContents = Value ? TRUE : FALSE; }

CView* CView::GetActiveLeaf() { return ActiveLeaf; }
// Only a view of this view's subtree, or null, can carry its mark.
VOID CView::SetActiveLeaf(CView* Value) {
  // A view from outside the subtree is ignored and the old leaf stays. Null is let through first
  // and clears the leaf.
  if (Value != nullptr && !IsInSubtree(Value)) {
    return;
  }
  // Only the link changes: no view's active mark is set or cleared and no listener is told.
  // UpdateActiveMark does all of that, starting from the leaf stored here.
  ActiveLeaf = Value;
}

BOOLEAN CView::GetActiveMarkGroup() { return ActiveMarkGroup; }
// Turning the group off leaves the current leaf and its mark as they are, because UpdateActiveMark
// then returns at once.
VOID CView::SetActiveMarkGroup(BOOLEAN Value) { ActiveMarkGroup = Value ? TRUE : FALSE; }
BOOLEAN CView::GetActiveMark() { return ActiveMark; }
// Sets the flag alone; UpdateActiveMark calls the listener itself after this.
VOID CView::SetActiveMark(BOOLEAN Value) { ActiveMark = Value ? TRUE : FALSE; }
