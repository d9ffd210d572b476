// CControl: the base of every widget class. On top of the widget's box it
// keeps the control state (enabled, disabled, hidden), the hover and focus
// marks with their events, the state colours, the link to a setup question
// (value kind and data, question-data holder), the event callback, the
// property list that configures it, images by GUID and id, key navigation
// events, focus-list forwarding and a scroll animation for containers.
#pragma once

#include "gui/runtime/control/widget.h"
#include "gui/runtime/time/animation.h"
#include "gui/runtime/view/gui_image_package.h"

struct CONTROL_EVENT;    // the widget library's event record
struct GUI_KEY_RECORD;   // the application's last key
struct PROPERTY_ENTRY;   // one element of a property list

// How a widget class reports to the setup layer: (EventContext, event,
// extra value). The base class never calls it.
typedef VOID (*CONTROL_EVENT_CALLBACK)(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra);

// Control states.
enum : UINT32 {
  kControlStateEnabled = 0,
  kControlStateDisabled = 1,
  kControlStateHidden = 2,
};

// Events the base raises through FireEvent to a view's listener.
enum : UINT32 {
  kControlEventFocusIn = 0x10001,
  kControlEventFocusOut = 0x10002,
  kControlEventPointerEnter = 0x10003,
  kControlEventPointerLeave = 0x10004,
  kControlEventNavLeft = 0x9006,
  kControlEventNavRight = 0x9007,
  kControlEventNavUp = 0x9008,
  kControlEventNavDown = 0x9009,
  kControlEventNavPageUp = 0x9010,
  kControlEventNavPageDown = 0x9011,
  kControlEventChildNotify = 0x900C,  // a child's notice that containers pass on
  kControlEventNavTab = 0x900D,
  kControlEventNavHome = 0x9012,
  kControlEventNavEnd = 0x9013,
};

constexpr UINT32 kControlImageRecordCount = 10;
constexpr UINT32 kControlMetricCount = 8;
constexpr UINT32 kControlStateColourCount = 5;  // normal, focused, disabled, hovered, hovered and focused
constexpr UINT32 kControlScrollDurationMs = 100;

// An image by package GUID and id; the GUID buffer (16 bytes) is the
// control's.
struct CONTROL_IMAGE_RECORD {
  UINT16 ImageId;
  EFI_GUID* Guid;
};

// The view that last took the keyboard focus through a control (null when
// none, or when that view has been destroyed). Containers and pages read
// and write it. (The widget code calls it gFocusedView.)
extern CView* CurrentFocusView;

// Virtual operations (62 slots): those of CWidget, overriding 15, 16, 21,
// 22, 23, 33, 34 and the destructor (36), then slots 40-61 below.
//
// Reserved slots (table per class):
//   53  Reserved53 - returns null (the widget code's GetContentView, which
//       widget classes that hold a content view override)
// and those of CGuiObject (8, 9, 11-13, 17-20).
//
// Names the widget code uses for some operations: OnKey = OnNavigationKey,
// OnActiveMarkChanged = UpdateFocusedMark, RemoveFocusablesAfter =
// RemoveFocusables, JumpChildIntoView = ScrollToChildStart; the image
// roles "focused" and "hover" are the pressed (SetPressedImage, record 1)
// and focus (SetFocusImage, record 3) images here.
class CControl : public CWidget {
 public:
  // CWidget's construction, then: the box flags BoxFill, BoxFrame and
  // BoxGlow off, HitTestable on, the content view at (0, 0), the ten image
  // records with GUID buffers holding gGuiImagePackageGuid, and the 100 ms
  // scroll animation (EaseInCubic).
  explicit CControl(CView* Parent);

  // Slot 15: Hovered becomes 1 (nothing when it already is), 0x10003 to the
  // nearest ancestor view with a listener, then the hand pointer image when
  // the control reports events (callback set, context neither 0 nor all
  // ones, view focusable).
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;  // slot 15
  // Slot 16: Hovered becomes 0, 0x10004 the same way, then the arrow image
  // under the same conditions.
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;  // slot 16
  // Slot 21: the navigation actions (1-7, 18, 19) become events 0x9006 to
  // 0x9013 to the nearest ancestor with a listener and answer TRUE; any
  // other action answers FALSE.
  BOOLEAN OnKey(UINT32 Action) override;                                      // slot 21
  // Slots 22, 23: Focused set (the view becomes CurrentFocusView) or
  // cleared, then 0x10001 or 0x10002 to the nearest ancestor with a listener.
  VOID OnSetFocus() override;                                                 // slot 22
  VOID OnKillFocus() override;                                                // slot 23
  // Slot 33: 0x900C, 0x10001 and 0x10002 go on to the nearest ancestor view
  // with a listener; other codes are ignored.
  VOID OnEvent(UINT32 Code) override;                                         // slot 33
  // Slot 34: ActiveMark becomes the view's ActiveMark.
  VOID OnActiveMarkChanged() override;                                        // slot 34
  // Slot 36: frees ValueData, the holder (by the kind it carries), the
  // property buffers, the GUID buffers and the animation; then CWidget's.
  // A view that is destroyed while a control points at it (the animated
  // view, the ancestor cursor) is forgotten by that control.
  ~CControl() override;

  virtual VOID Activate();                                                    // slot 40: nothing here
  // Slot 41: frees the buffers an earlier list left, remembers the list and
  // applies its base tags in list order (property_list.h). A malformed
  // entry (no value bytes) is skipped.
  virtual VOID SetProperties(PROPERTY_ENTRY* List);                           // slot 41
  virtual VOID SetEventContext(UINT64 Context);                               // slot 42
  virtual UINT64 GetEventContext();                                           // slot 43
  virtual VOID SetValueKind(UINT32 Kind);                                     // slot 44
  virtual VOID SetQuestionDataKind(UINT32 Kind);                              // slot 45
  virtual VOID SetEventCallback(CONTROL_EVENT_CALLBACK Callback);             // slot 46
  // Slot 47: frees the old ValueData (a pool buffer) and takes Buffer with
  // its Size in bytes (ValueSize), the bound of every read of the value.
  virtual VOID SetValueData(VOID* Buffer, UINTN Size);                        // slot 47
  // Slot 48: state 2 hides the view, others show it; only state 0 leaves it
  // Enabled.
  virtual VOID SetState(UINT32 NewState);                                     // slot 48
  virtual UINT32 GetState();                                                  // slot 49
  // Slot 50: frees the old holder by the kind it carries and takes Holder.
  virtual VOID SetQuestionData(VOID* Holder);                                 // slot 50
  virtual VOID SetFocusable(BOOLEAN Focusable);                               // slot 51
  // Slot 52: a Focusable view is registered with the application's key
  // handlers, enabled while State is 0.
  virtual VOID RegisterFocusable();                                           // slot 52
  virtual CView* Reserved53();                                                // slot 53: null
  virtual UINT16 GetLastUnicodeChar();                                        // slot 54
  virtual UINT16 GetLastScanCode();                                           // slot 55
  // Slot 56: FindTarget (mode) of each present key handler, in order, into
  // *Out (left alone by a handler that finds nothing).
  virtual VOID FocusNavigate(UINT8 Mode, CView** Out);                        // slot 56
  // Slots 57-59: Reorder, InsertAfter and RemoveAfter of each present key
  // handler (at most 20 views; see the focus manager).
  virtual VOID ReorderFocusables(CView** Views, UINT32 Count);                // slot 57
  virtual VOID InsertFocusablesAfter(CView* Anchor, CView** Views, UINT32 Count);  // slot 58
  virtual VOID RemoveFocusablesAfter(CView* Anchor, CView** Views, UINT32 Count);  // slot 59
  // Slot 60: the application's last key record; null when RequireKeyCode is
  // 1 and the console has no key-code protocol.
  virtual GUI_KEY_RECORD* GetLastKeyData(UINT8 RequireKeyCode);               // slot 60
  // Slot 61: frame and fill colour by state, hover and focus; a 0 entry of
  // the table keeps the colour in use; a change requests a new layout.
  virtual VOID ApplyStateColours();                                           // slot 61

  // Images: with Id 0, Size bytes of Data become a new buffer held as the
  // image data (the old one freed); otherwise the GUID buffer of the image
  // record takes up to 16 bytes of Data (zero-extended) and the record's id
  // becomes Id. Nothing is shown. Normal: record 0; pressed: record 1;
  // focus: record 3. A null Data or a Size of 0 changes nothing.
  VOID SetNormalImage(UINTN Size, const VOID* Data, UINT16 Id);
  VOID SetPressedImage(UINTN Size, const VOID* Data, UINT16 Id);
  VOID SetFocusImage(UINTN Size, const VOID* Data, UINT16 Id);
  // FontGuid becomes a new buffer of at least 16 bytes holding Size bytes
  // of Data (zero-extended); the buffer it replaces is freed.
  VOID SetFontGuid(UINTN Size, const VOID* Data);

  // The scroll animation. ScrollChildIntoView moves Content so that Child
  // lands Margin pixels inside Viewport: Axis 0 vertical, 1 horizontal;
  // Mode 1 the child's start edge at the viewport's start, 2 its end edge
  // at the viewport's end; animated over 100 ms. JumpChildIntoView does the
  // same vertically at once. Other axes and modes do nothing.
  VOID ScrollChildIntoView(CView* Content, CView* Child, CView* Viewport, INT32 Margin, UINT32 Axis, UINT32 Mode);
  VOID JumpChildIntoView(CView* Content, CView* Child, CView* Viewport, INT32 Margin, UINT32 Mode);

  // The live control whose own view is View, or null (a view of another
  // kind of object, or none).
  static CControl* OfView(CView* View);

  CAnimation* GetAnimation() const { return Animation; }
  PROPERTY_ENTRY* GetPropertyList() const { return PropertyList; }

  // --- Fields the widget classes read and write. ---------------------------
  UINT32 State = kControlStateEnabled;
  UINT32 Hovered = 0;
  UINT8 ImageFlags[4] = {};        // presence flags of the widget classes
  BOOLEAN Focused = FALSE;
  BOOLEAN ActiveMark = FALSE;
  BOOLEAN SpareFlag = FALSE;       // the widget classes' own
  UINT64 EventContext = 0;
  UINT32 ValueKind = 0;
  UINT32 QuestionDataKind = 0;
  CONTROL_EVENT_CALLBACK EventCallback = nullptr;
  VOID* ValueData = nullptr;       // owned pool buffer
  UINTN ValueSize = 0;             // bytes of ValueData
  VOID* QuestionData = nullptr;    // owned holder
  PROPERTY_ENTRY* PropertyList = nullptr;  // the last list applied (not owned)
  UINT32 TextColour = 0xFF404040;  // 305
  UINT32 Colours[4] = {};          // 314-317: focused, disabled, hover, hover-and-focused text
  UINT32 BackgroundColour = 0;     // 306
  UINT32 Values[4] = {};           // 336, 339, 337, 338 in this order (background colours by state)
  UINT32 StateFrameColours[kControlStateColourCount] = {0xFFFFFFFF, 0xFFF2B700, 0, 0xFFF2B700, 0};  // 1000-1004
  UINT32 StateFillColours[kControlStateColourCount] = {0x33FFFFFF, 0x33FFFFFF, 0x0CFFFFFF, 0x33FFFFFF, 0};  // 1005-1009
  UINT32 ExtraValue = 0;           // 1024
  UINT64 SpareWords[5] = {};
  VOID* NormalImageData = nullptr;   // 313 / SetNormalImage
  VOID* PressedImageData = nullptr;  // 324 / SetPressedImage
  VOID* SpareImageData = nullptr;    // the widget classes' own
  VOID* FocusImageData = nullptr;    // 326 / SetFocusImage
  VOID* ExtraImageData = nullptr;    // 327
  CONTROL_IMAGE_RECORD Images[kControlImageRecordCount] = {};
  VOID* TextData = nullptr;        // 308
  UINT32 FontSize = 0;             // 310
  EFI_GUID* FontGuid = nullptr;    // 309
  UINT8 TextFlag = 0;              // 312
  UINT32 Spare = 0;
  CView* AncestorCursor = nullptr; // the ancestor the last hover or focus walk reached
  UINT32 Metrics[kControlMetricCount] = {0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0};  // 340-347
  INT32 FromX = 0;
  INT32 FromY = 0;
  INT32 ToX = 0;
  INT32 ToY = 0;
  CView* AnimatedView = nullptr;

 protected:
  // The animation's target: only the value step acts.
  class CScrollTarget : public CAnimationTarget {
   public:
    explicit CScrollTarget(CControl* Owner) : Owner(Owner) {}
    VOID OnAnimationStart(UINT32 Id) override {}
    VOID OnAnimationEnd(UINT32 Id) override {}
    VOID OnAnimationStep(UINT32 Id, double Value) override;

   private:
    CControl* Owner;
  };

  // Frees the buffers a property list filled (each pointer cleared).
  VOID FreePropertyBuffers();
  // FireEvent (Code) to the nearest ancestor view with a listener; records
  // it in AncestorCursor.
  VOID SendToAncestor(UINT32 Code);
  // TRUE when the control reports events: callback set, context neither 0
  // nor all ones, view focusable.
  BOOLEAN ReportsEvents();
  VOID ShowPointerImage(UINT16 Id);
  VOID SetImage(UINT32 Record, VOID** Data, UINTN Size, const VOID* Source, UINT16 Id);
  VOID ApplyProperty(const PROPERTY_ENTRY* Entry);
  VOID ApplyViewProperty(const PROPERTY_ENTRY* Entry);
  VOID ApplyImageProperty(const PROPERTY_ENTRY* Entry);

  CScrollTarget ScrollTarget{this};
  CAnimation* Animation = nullptr;

 private:
  // Every live control, so that a view's destruction clears the pointers
  // that controls keep to it (AnimatedView, AncestorCursor).
  static VOID ForgetView(CView* Dying);
  CControl* PrevLive = nullptr;
  CControl* NextLive = nullptr;
};
