// CView: the node of the retained view tree: its place in the tree, its
// geometry (position relative to an origin view, kept absolute position,
// size, alignment), appearance properties, layout manager, subscribers and
// listener.
#pragma once

#include "gui/runtime/view/gui_geometry.h"
#include "uefi/uefi_base.h"

class CGuiObject;
class CLayout;
class CViewSubscriber;
class CViewDirectPaint;
class GfxBitmap;
class GfxCanvas;

// Alignment of a view in its parent (HAlign, VAlign).
enum : INT32 {
  kViewAlignStart = 0,   // at the margin from the start edge
  kViewAlignCentre = 1,  // centred
  kViewAlignEnd = 2,     // at the margin from the end edge
  kViewAlignNone = 3,    // the position is left alone
};

// One subscriber of a view with the notification bits it watches.
struct VIEW_SUBSCRIBER_ENTRY {
  CViewSubscriber* Subscriber;
  UINT64 Mask;
};

constexpr INT32 kViewSubscriberStep = 100;       // the subscriber array grows by this many entries
constexpr INT32 kViewMaxSubscribers = 100000;    // and never beyond this many
constexpr UINTN kViewColorMatrixSize = 20;       // 4 x 5 colour matrix

//
// Reference counts: a view starts with 1. AddChild adds one, RemoveChild
// drops one; a view created under a parent gives its creation reference to
// the parent, so it lives until the parent removes it or is destroyed. The
// last Release runs the deleting destructor. A view holds one reference on
// its listener, its layout and each subscriber.
//
// The virtual operations keep a fixed order (slot numbers in the comments);
// slots 59, 70, 71 and 86-89 are reserved placeholders (ReservedSlotNN)
// that do nothing. Other code calls the operations by name. Render (19) and
// Paint (20) are the two drawing passes that the render manager runs: the
// first redraws changed content into each view's surface, the second copies
// surfaces into the back buffer for the dirty rectangles.
//
// Names the widget code uses for some of these operations: SetAttr3/4/5 =
// SetBoxGlow/SetBoxFrame/SetBoxFill, SetAttr11 = SetUserFlag,
// Get/SetLayoutExempt = Get/SetLayoutExcluded, SetPointerTarget =
// SetHitTestable, SetNeedsRender = RequestLayout, GetFocused =
// GetActiveMark, SetFocusGroup = SetActiveMarkGroup, Get/SetRememberedChild
// = Get/SetActiveChild, HighlightRememberedChild = UpdateActiveMark,
// AutoSizeAndNotify = AutoSizeAndRelayout, FireLayoutCallback = RunLayout.
class CView {
 public:
  // A view with the defaults; under Parent when one is given (the parent's
  // AddChild, its reference taken over, the parent's foreground colour).
  explicit CView(CView* Parent = nullptr);

  // Slot 0, the deleting destructor (two compiler entries here). Prefer
  // Release; a view destroyed directly still leaves its parent's list and
  // every registry that points at it.
  virtual ~CView();
  virtual INT32 GetAbsX();                                 // slot 1
  virtual INT32 GetAbsY();                                 // slot 2
  virtual INT32 CompareX(CView* Other);                    // slot 3: Other's AbsX minus ours
  virtual INT32 CompareY(CView* Other);                    // slot 4
  virtual UINT8 GetEffectiveAlpha();                       // slot 5
  virtual CView* GetParent();                              // slot 6
  virtual VOID SetParent(CView* NewParent);                // slot 7
  virtual CGuiObject* GetListener();                       // slot 8
  virtual VOID SetListener(CGuiObject* Object);            // slot 9
  virtual CView* AddChild(CView* Child);                   // slot 10
  virtual VOID NotifyLayoutChildAdded(CView* Child);       // slot 11
  virtual VOID RemoveChild(CView* Child);                  // slot 12
  virtual VOID MoveChildToEnd(CView* Child);               // slot 13
  virtual VOID BringToFront();                             // slot 14
  virtual VOID MoveChildToHead(CView* Child);              // slot 15
  virtual VOID SendToBack();                               // slot 16
  virtual VOID Invalidate();                               // slot 17
  virtual VOID RequestLayout();                            // slot 18
  virtual VOID Render();                                   // slot 19: render pass
  virtual VOID Paint(GfxCanvas* Canvas, UINT32 Count, GUI_RECT* Rects, const GUI_RECT* Clip,
                     INT32 OriginX, INT32 OriginY);         // slot 20: paint pass
  virtual VOID OnLayoutRequested();                        // slot 21
  virtual VOID ClearCacheValid();                          // slot 22
  virtual BOOLEAN IsLayoutPending();                       // slot 23
  virtual CViewSubscriber* AddSubscriber(CViewSubscriber* Subscriber, UINT64 Mask);  // slot 24
  virtual VOID RemoveSubscriber(CViewSubscriber* Subscriber);                         // slot 25
  virtual VOID Notify(UINT32 Value);                       // slot 26
  virtual VOID ReleaseSurfaces();                          // slot 27
  virtual BOOLEAN CullIfOffScreen();                       // slot 28
  virtual GUI_RECT* GetBounds(GUI_RECT* Bounds);           // slot 29
  virtual GfxBitmap* GetSurface();                         // slot 30
  virtual VOID* EnsureSurface();                           // slot 31: the surface's pixels
  virtual BOOLEAN ContainsPoint(INT32 X, INT32 Y);         // slot 32
  virtual BOOLEAN IntersectsScreen();                      // slot 33
  virtual CView* GetNextSibling();                         // slot 34
  virtual VOID SetNextSibling(CView* Sibling);             // slot 35
  virtual CView* GetPrevSibling();                         // slot 36
  virtual VOID SetPrevSibling(CView* Sibling);             // slot 37
  virtual CView* GetFirstChild();                          // slot 38
  virtual VOID SetFirstChild(CView* Child);                // slot 39
  virtual CView* GetLastChild();                           // slot 40
  virtual VOID SetLastChild(CView* Child);                 // slot 41
  virtual CView* FindById(INT32 ViewId);                   // slot 42
  virtual INTN QueryListener1(UINTN Value1, UINTN Value2, UINTN Value3);   // slot 43
  virtual VOID NotifyListener1(UINTN Value1, UINTN Value2, UINTN Value3);  // slot 44
  virtual INTN QueryListener2(UINTN Value1, UINTN Value2, UINTN Value3);   // slot 45
  virtual VOID NotifyListener2(UINTN Value1, UINTN Value2, UINTN Value3);  // slot 46
  virtual VOID FireSetFocus();                             // slot 47
  virtual VOID FireKillFocus();                            // slot 48
  virtual VOID MoveIntoViewport();                         // slot 49
  virtual CView* HitTest(INT32 X, INT32 Y, BOOLEAN HitTestableOnly);  // slot 50
  virtual CView* FindViewport();                           // slot 51
  virtual VOID AutoSize();                                 // slot 52
  virtual VOID AutoSizeAndRelayout(BOOLEAN Relayout);      // slot 53
  virtual VOID RunLayout();                                // slot 54
  virtual CLayout* GetLayout();                            // slot 55
  virtual CLayout* SetLayout(CLayout* NewLayout);          // slot 56
  virtual VOID BroadcastEvent(UINT32 Code);                // slot 57
  virtual VOID FireEvent(UINT32 Code);                     // slot 58
  virtual VOID ReservedSlot59();                           // slot 59
  virtual VOID SendEventToParent(UINT32 Code);             // slot 60
  virtual CView* FindNextFocusable(CView* Start);          // slot 61
  virtual CView* FindPrevFocusable(CView* Start);          // slot 62
  virtual CView* GetActiveChild();                         // slot 63
  // Only a child of this view, or null, is taken.
  virtual VOID SetActiveChild(CView* Child);               // slot 64
  virtual VOID SetColorMatrix(const float* Values);        // slot 65: 20 values
  virtual VOID SetImageById(const EFI_GUID* Guid, UINT16 ImageId);                  // slot 66
  virtual VOID SetImageFromMemory(const VOID* Data, UINTN Size, const EFI_GUID* Key);  // slot 67
  virtual GfxBitmap* GetImage();                           // slot 68
  virtual BOOLEAN FireKey(UINT32 Action);                  // slot 69
  virtual VOID ReservedSlot70();                           // slot 70
  virtual VOID ReservedSlot71();                           // slot 71
  virtual VOID FireEvent3(UINTN Value1, UINTN Value2, UINTN Value3, UINTN Value4);  // slot 72
  virtual VOID FirePointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 73
  virtual VOID FirePointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);        // slot 74
  virtual VOID FireClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);            // slot 75
  virtual VOID FirePointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);   // slot 76
  virtual VOID OnRightDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);          // slot 77
  virtual VOID OnRightUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);            // slot 78
  virtual VOID FireThirdButton(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 79
  virtual VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 80
  virtual VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 81
  virtual VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 82
  virtual VOID FirePointerMove(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 83
  virtual VOID FirePointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);     // slot 84
  virtual VOID FirePointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);     // slot 85
  virtual VOID ReservedSlot86();                           // slot 86
  virtual VOID ReservedSlot87();                           // slot 87
  virtual VOID ReservedSlot88();                           // slot 88
  virtual VOID ReservedSlot89();                           // slot 89
  virtual VOID FireTimer(UINT32 TimerId);                  // slot 90
  virtual VOID UpdateActiveMark();                         // slot 91

  // Properties, getter and setter (slots 92-195).
  virtual INT32 GetId();                                   // slot 92
  virtual VOID SetId(INT32 Value);                         // slot 93
  virtual INT32 GetX();                                    // slot 94
  virtual VOID SetX(INT32 Value);                          // slot 95
  virtual INT32 GetY();                                    // slot 96
  virtual VOID SetY(INT32 Value);                          // slot 97
  virtual INT32 GetWidth();                                // slot 98
  virtual VOID SetWidth(INT32 Value);                      // slot 99
  virtual INT32 GetHeight();                               // slot 100
  virtual VOID SetHeight(INT32 Value);                     // slot 101
  virtual INT32 GetRotation();                             // slot 102
  virtual VOID SetRotation(INT32 Degrees);                 // slot 103
  virtual INT32 GetPivotX();                               // slot 104
  virtual VOID SetPivotX(INT32 Value);                     // slot 105
  virtual INT32 GetPivotY();                               // slot 106
  virtual VOID SetPivotY(INT32 Value);                     // slot 107
  virtual UINT8 GetAlpha();                                // slot 108
  virtual VOID SetAlpha(UINT8 Value);                      // slot 109
  virtual UINT32 GetBackgroundColour();                    // slot 110
  virtual VOID SetBackgroundColour(UINT32 Argb);           // slot 111
  virtual UINT32 GetForegroundColour();                    // slot 112
  virtual VOID SetForegroundColour(UINT32 Argb);           // slot 113
  virtual BOOLEAN GetCacheEnabled();                       // slot 114
  virtual VOID SetCacheEnabled(BOOLEAN Value);             // slot 115
  virtual BOOLEAN GetFocusable();                          // slot 116
  virtual VOID SetFocusable(BOOLEAN Value);                // slot 117
  virtual BOOLEAN GetPassKeysToNext();                     // slot 118
  virtual VOID SetPassKeysToNext(BOOLEAN Value);           // slot 119
  virtual BOOLEAN GetClipChildren();                       // slot 120
  virtual VOID SetClipChildren(BOOLEAN Value);             // slot 121
  virtual BOOLEAN GetUserFlag();                           // slot 122
  virtual VOID SetUserFlag(BOOLEAN Value);                 // slot 123
  virtual BOOLEAN GetEnabled();                            // slot 124
  virtual VOID SetEnabled(BOOLEAN Value);                  // slot 125
  virtual BOOLEAN GetBoxGlow();                            // slot 126
  virtual VOID SetBoxGlow(BOOLEAN Value);                  // slot 127
  virtual BOOLEAN GetBoxFrame();                           // slot 128
  virtual VOID SetBoxFrame(BOOLEAN Value);                 // slot 129
  virtual BOOLEAN GetBoxFill();                            // slot 130
  virtual VOID SetBoxFill(BOOLEAN Value);                  // slot 131
  virtual INT32 GetHAlign();                               // slot 132
  virtual VOID SetHAlign(INT32 Value);                     // slot 133
  virtual INT32 GetVAlign();                               // slot 134
  virtual VOID SetVAlign(INT32 Value);                     // slot 135
  virtual BOOLEAN GetVisible();                            // slot 136
  virtual VOID SetVisible(BOOLEAN Value);                  // slot 137
  virtual BOOLEAN GetUseParentOrigin();                    // slot 138
  virtual VOID SetUseParentOrigin(BOOLEAN Value);          // slot 139
  virtual CView* GetChildOrigin();                         // slot 140
  virtual VOID SetChildOrigin(CView* Value);               // slot 141
  virtual CView* GetOrigin();                              // slot 142
  virtual VOID SetOrigin(CView* Value);                    // slot 143
  virtual BOOLEAN GetShadowEnabled();                      // slot 144
  virtual VOID SetShadowEnabled(BOOLEAN Value);            // slot 145
  virtual INT32 GetGlowBlurStyle();                        // slot 146
  virtual VOID SetGlowBlurStyle(INT32 Value);              // slot 147
  virtual INT32 GetShadowRadius();                         // slot 148
  virtual VOID SetShadowRadius(INT32 Value);               // slot 149
  virtual INT32 GetAlignMarginX();                         // slot 150
  virtual VOID SetAlignMarginX(INT32 Value);               // slot 151
  virtual INT32 GetAlignMarginY();                         // slot 152
  virtual VOID SetAlignMarginY(INT32 Value);               // slot 153
  virtual float GetFloatTag();                             // slot 154
  virtual VOID SetFloatTag(float Value);                   // slot 155
  virtual BOOLEAN GetHitTestable();                        // slot 156
  virtual VOID SetHitTestable(BOOLEAN Value);              // slot 157
  virtual BOOLEAN GetBlurBackdrop();                       // slot 158
  virtual VOID SetBlurBackdrop(BOOLEAN Value);             // slot 159
  virtual VOID* GetAuxPointer();                           // slot 160
  virtual VOID SetImageByName(const CHAR8* Name);          // slot 161
  virtual BOOLEAN GetBackgroundImageEnabled();             // slot 162
  virtual VOID SetBackgroundImageEnabled(BOOLEAN Value);   // slot 163
  virtual BOOLEAN GetHasContent();                         // slot 164
  virtual VOID SetHasContent(BOOLEAN Value);               // slot 165
  virtual BOOLEAN GetOpaque();                             // slot 166
  virtual VOID SetOpaque(BOOLEAN Value);                   // slot 167
  virtual BOOLEAN GetLayoutExcluded();                     // slot 168
  virtual VOID SetLayoutExcluded(BOOLEAN Value);           // slot 169
  virtual UINT8 GetByteTag();                              // slot 170
  virtual VOID SetByteTag(UINT8 Value);                    // slot 171
  virtual INT32 GetPaddingX();                             // slot 172
  virtual VOID SetPaddingX(INT32 Value);                   // slot 173
  virtual INT32 GetPaddingY();                             // slot 174
  virtual VOID SetPaddingY(INT32 Value);                   // slot 175
  virtual BOOLEAN GetAutoSize();                           // slot 176
  virtual VOID SetAutoSize(BOOLEAN Value);                 // slot 177
  virtual BOOLEAN GetAutoWidth();                          // slot 178
  virtual VOID SetAutoWidth(BOOLEAN Value);                // slot 179
  virtual BOOLEAN GetAutoHeight();                         // slot 180
  virtual VOID SetAutoHeight(BOOLEAN Value);               // slot 181
  virtual BOOLEAN GetKeepInViewport();                     // slot 182
  virtual VOID SetKeepInViewport(BOOLEAN Value);           // slot 183
  virtual BOOLEAN GetUseColorMatrix();                     // slot 184
  virtual VOID SetUseColorMatrix(BOOLEAN Value);           // slot 185
  virtual float GetScale();                                // slot 186
  virtual VOID SetScale(float Value);                      // slot 187
  virtual BOOLEAN GetKeepContents();                       // slot 188
  virtual VOID SetKeepContents(BOOLEAN Value);             // slot 189
  virtual CView* GetActiveLeaf();                          // slot 190
  virtual VOID SetActiveLeaf(CView* Value);                // slot 191
  virtual BOOLEAN GetActiveMarkGroup();                    // slot 192
  virtual VOID SetActiveMarkGroup(BOOLEAN Value);          // slot 193
  virtual BOOLEAN GetActiveMark();                         // slot 194
  virtual VOID SetActiveMark(BOOLEAN Value);               // slot 195

  // --- Outside the table. -------------------------------------------------
  VOID AddRef();
  // Drops one reference; the last one destroys the view. Ignored while the
  // view is being destroyed, so nothing releases a view twice.
  VOID Release();
  INT32 GetRefCount() const { return RefCount; }

  // Children by position, bounds-checked.
  UINT32 GetChildCount();
  // Null when Index is not below the child count.
  CView* GetChildAt(UINT32 Index);
  // Puts Child (not this view, not one of its ancestors) at Index of the
  // child list (0 = head, the child count = end), taking one reference as
  // AddChild does; a child of another view leaves that view first.
  // @retval EFI_SUCCESS           Child is at Index
  // @retval EFI_INVALID_PARAMETER Child is null, this view or an ancestor
  // @retval EFI_NOT_FOUND         Index is beyond the child count
  EFI_STATUS InsertChildAt(CView* Child, UINT32 Index);
  // True when View is this view or lies in its subtree.
  BOOLEAN IsInSubtree(CView* Other);
  // True when the next paint pass fills the view's whole bounds (as far
  // as the dirty rectangles reach) with its opaque background colour
  // alone: nothing under it shows through, so what a parent or the frame
  // would paint there first is not painted.
  BOOLEAN PaintsOpaqueColour();
  // Tests: FALSE paints everything under such views as well, the frame
  // the same either way.
  static VOID SetSkipCoveredPaint(BOOLEAN Skip);
  static BOOLEAN GetSkipCoveredPaint();
  // Tests: FALSE renders every listener into a surface (see
  // CViewDirectPaint), the frame the same either way.
  static VOID SetPaintDirect(BOOLEAN Direct);
  // Owner's direct drawing (null: none), taken while Owner is the listener.
  VOID SetDirectPaint(CGuiObject* Owner, CViewDirectPaint* Painter) {
    DirectPaintOwner = Owner;
    DirectPaint = Painter;
  }

  const float* GetColorMatrix() const { return ColorMatrix; }
  UINT32 GetImageWidth() const { return ImageWidth; }
  UINT32 GetImageHeight() const { return ImageHeight; }
  GfxCanvas* GetSurfaceCanvas() const { return SurfaceCanvas; }  // bound to the surface
  GfxBitmap* GetCacheBitmap() const { return CacheBitmap; }
  BOOLEAN GetCacheValid() const { return CacheValid; }
  INT32 GetSubscriberCount() const { return SubscriberCount; }
  INT32 GetSubscriberCapacity() const { return SubscriberCapacity; }

  // Views constructed and not yet destroyed (for leak checks).
  static UINTN LiveCount();

  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

 protected:
  // Helpers of the tree, geometry and layout code.
  VOID LinkAtEnd(CView* Child);
  VOID LinkBefore(CView* Child, CView* Before);
  VOID Unlink(CView* Child);
  VOID DetachFromParent();
  VOID ForgetMarksInto(CView* Subtree);
  BOOLEAN CanAdopt(CView* Child);
  VOID RecomputeAbsX();
  VOID RecomputeAbsY();
  VOID UpdateSubtreeAbsX();
  VOID UpdateSubtreeAbsY();
  VOID ApplyAlignment();
  // What SetWidth and SetHeight do once the new size is stored.
  VOID AfterSizeChanged(BOOLEAN Changed, UINT32 Notification, VOID (CGuiObject::*ListenerHook)());
  VOID ClearCachesUpward(CView* From);
  VOID DropListener(CGuiObject* Object);
  VOID FreeSurface();
  VOID FreeCacheBitmap();
  // Helpers of the render and paint passes.
  VOID RenderContent();
  BOOLEAN DrawsColourOnly() const;
  BOOLEAN SubtreeBlursBackdrop();
  VOID NoteClearPart();
  BOOLEAN CoversOwnArea();
  VOID EraseSurface(UINT32 Colour);
  VOID FindCovers(const GUI_RECT& PaintClip, GUI_RECT Clip, UINT32 Count, const GUI_RECT* Rects, CView** Cover);
  BOOLEAN CoverPendingInside();
  VOID PaintView(GfxCanvas* Canvas, UINT32 Count, GUI_RECT* Rects, const GUI_RECT* Clip, INT32 OriginX,
                 INT32 OriginY);
  BOOLEAN RenderColourSurface();
  CViewDirectPaint* DirectPainter() const;
  BOOLEAN DrawsListenerOnly() const;
  BOOLEAN RenderListenerSurface();
  BOOLEAN PaintDirectParts(GfxCanvas* Canvas, UINT32 Count, const GUI_RECT* Rects, const GUI_RECT& PaintArea,
                           INT32 OriginX, INT32 OriginY);
  VOID FillDirtyParts(GfxCanvas* Canvas, UINT32 Count, const GUI_RECT* Rects, const GUI_RECT& PaintArea,
                      INT32 OriginX, INT32 OriginY);
  VOID RebuildCache();
  VOID SetImage(GfxBitmap* Bitmap);
  BOOLEAN GrowSubscribers();

  CView* Parent = nullptr;
  CView* FirstChild = nullptr;
  CView* LastChild = nullptr;
  CView* NextSibling = nullptr;
  CView* PrevSibling = nullptr;
  BOOLEAN LayoutPending = FALSE;
  BOOLEAN AutoSizing = FALSE;  // inside AutoSize: a size change it causes does not size it again
  CGuiObject* Listener = nullptr;
  CGuiObject* DirectPaintOwner = nullptr;
  CViewDirectPaint* DirectPaint = nullptr;
  GfxBitmap* Surface = nullptr;
  GfxCanvas* SurfaceCanvas = nullptr;
  BOOLEAN CacheValid = FALSE;
  GfxBitmap* CacheBitmap = nullptr;
  INT32 AbsX = 0;
  INT32 AbsY = 0;
  CLayout* Layout = nullptr;
  CView* ActiveChild = nullptr;
  INT32 Id = 0;
  INT32 X = 0;
  INT32 Y = 0;
  INT32 Width = 0;
  INT32 Height = 0;
  INT32 Rotation = 0;
  INT32 PivotX = 0;
  INT32 PivotY = 0;
  UINT8 Alpha = 255;
  UINT32 BackgroundColour = 0;
  UINT32 ForegroundColour = 0;
  BOOLEAN CacheEnabled = FALSE;
  BOOLEAN Focusable = FALSE;
  BOOLEAN PassKeysToNext = FALSE;
  BOOLEAN ClipChildren = FALSE;
  BOOLEAN UserFlag = FALSE;
  BOOLEAN Enabled = FALSE;
  BOOLEAN BoxGlow = FALSE;
  BOOLEAN BoxFrame = TRUE;
  BOOLEAN BoxFill = TRUE;
  INT32 HAlign = kViewAlignNone;
  INT32 VAlign = kViewAlignNone;
  BOOLEAN Visible = TRUE;
  BOOLEAN UseParentOrigin = FALSE;
  CView* ChildOrigin = nullptr;
  CView* Origin = nullptr;
  BOOLEAN ShadowEnabled = FALSE;
  INT32 GlowBlurStyle = 0;
  INT32 ShadowRadius = 0;
  INT32 AlignMarginX = 0;
  INT32 AlignMarginY = 0;
  float FloatTag = 0.0f;
  BOOLEAN HitTestable = FALSE;
  BOOLEAN BlurBackdrop = FALSE;
  VOID* AuxPointer = nullptr;
  BOOLEAN BackgroundImageEnabled = FALSE;
  BOOLEAN HasContent = FALSE;
  // The last render found only an opaque background colour (or nothing
  // visible) to draw: the view keeps no surface and the paint pass fills
  // the colour itself.
  BOOLEAN ColourOnly = FALSE;
  // The last render found only the listener's drawing, which it paints
  // straight into the target in the paint pass: no surface either.
  BOOLEAN DirectContent = FALSE;
  BOOLEAN Opaque = FALSE;
  // A rectangle of the surface (its coordinates) that the last render left
  // fully transparent: the paint pass copies around it. Empty when none.
  INT32 ClearLeft = 0;
  INT32 ClearTop = 0;
  INT32 ClearRight = 0;
  INT32 ClearBottom = 0;
  // The last render left every pixel of the surface at full alpha; unread:
  // not known yet, the pixels are read when a paint asks.
  BOOLEAN SurfaceOpaque = FALSE;
  BOOLEAN SurfaceOpaqueUnread = FALSE;
  // The surface is as it was made, all clear: nothing drawn into it yet.
  BOOLEAN SurfaceClear = FALSE;
  BOOLEAN LayoutExcluded = FALSE;
  UINT8 ByteTag = 0;
  INT32 PaddingX = 0;
  INT32 PaddingY = 0;
  BOOLEAN AutoSizeEnabled = FALSE;
  BOOLEAN AutoWidth = FALSE;
  BOOLEAN AutoHeight = FALSE;
  BOOLEAN KeepInViewport = FALSE;
  BOOLEAN UseColorMatrix = FALSE;
  float Scale = 1.0f;
  BOOLEAN KeepContents = FALSE;
  CView* ActiveLeaf = nullptr;
  BOOLEAN ActiveMarkGroup = FALSE;
  BOOLEAN ActiveMark = FALSE;
  INT32 SubscriberCapacity = 0;
  INT32 SubscriberCount = 0;
  VIEW_SUBSCRIBER_ENTRY* Subscribers = nullptr;
  GfxBitmap* Image = nullptr;
  UINT32 ImageWidth = 0;
  UINT32 ImageHeight = 0;
  float ColorMatrix[kViewColorMatrixSize] = {};
  INT32 RefCount = 1;
  BOOLEAN Destroying = FALSE;
};
