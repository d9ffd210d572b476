// CGuiObject: the root class of every graphical object. It owns one view
// and is that view's listener, so its virtual operations are both the
// object's interface and the listener interface of the view tree.
#pragma once

#include "uefi/uefi_base.h"

class CView;
class GfxCanvas;

// A class record: its address is a class's tag (an is-kind-of test compares
// addresses only; the name is for people reading memory).
struct GUI_CLASS_RECORD {
  const CHAR16* Name;
};

// Reference counts: a constructor leaves 2. The creator drops one (Release)
// once construction ends; the other belongs to the view the object listens
// to, which gives it back when it is destroyed (AttachView with null). The
// last Release runs the deleting destructor.
//
// Slots 8, 9, 11-13 and 17-20 are reserved placeholders (ReservedSlotNN)
// that keep the order; nothing raises them. Pointer events that the object
// does not handle bubble: its view's parent gets the matching Fire
// operation with the same arguments (coordinates stay relative to the hit
// view named in the last argument).
class CGuiObject {
 public:
  CGuiObject();

  virtual CView* GetView();                                                  // slot 0
  virtual VOID AttachView(CView* View);                                      // slot 1
  virtual VOID OnDraw(GfxCanvas* Canvas);                                    // slot 2
  virtual VOID OnEvent3(UINTN Value1, UINTN Value2, UINTN Value3, UINTN Value4);  // slot 3
  virtual VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);       // slot 4
  virtual VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);         // slot 5
  virtual VOID OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);    // slot 6
  virtual VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);             // slot 7
  virtual VOID ReservedSlot08();                                             // slot 8
  virtual VOID ReservedSlot09();                                             // slot 9
  // The third pointer event (named OnPointerEvent5 by the widget code).
  virtual VOID OnThirdButton(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);       // slot 10
  virtual VOID ReservedSlot11();                                             // slot 11
  virtual VOID ReservedSlot12();                                             // slot 12
  virtual VOID ReservedSlot13();                                             // slot 13
  virtual VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);       // slot 14
  virtual VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 15
  virtual VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);      // slot 16
  virtual VOID ReservedSlot17();                                             // slot 17
  virtual VOID ReservedSlot18();                                             // slot 18
  virtual VOID ReservedSlot19();                                             // slot 19
  virtual VOID ReservedSlot20();                                             // slot 20
  virtual BOOLEAN OnKey(UINT32 Action);                                      // slot 21: true when handled
  virtual VOID OnSetFocus();                                                 // slot 22
  virtual VOID OnKillFocus();                                                // slot 23
  virtual VOID OnXChanged();                                                 // slot 24
  virtual VOID OnYChanged();                                                 // slot 25
  virtual VOID OnWidthChanged();                                             // slot 26
  virtual VOID OnHeightChanged();                                            // slot 27
  virtual VOID OnTimer(UINT32 TimerId);                                      // slot 28
  virtual INTN OnViewQuery1(UINTN Value1, UINTN Value2, UINTN Value3);       // slot 29
  virtual VOID OnViewNotify1(UINTN Value1, UINTN Value2, UINTN Value3);      // slot 30
  virtual INTN OnViewQuery2(UINTN Value1, UINTN Value2, UINTN Value3);       // slot 31
  virtual VOID OnViewNotify2(UINTN Value1, UINTN Value2, UINTN Value3);      // slot 32
  virtual VOID OnEvent(UINT32 Code);                                         // slot 33
  virtual VOID OnActiveMarkChanged();                                        // slot 34
  virtual BOOLEAN HasClassTag(const GUI_CLASS_RECORD* Record);               // slot 35
  // Slot 36, the deleting destructor (the compiler gives it two entries
  // here: one that destroys and one that destroys and frees).
  virtual ~CGuiObject();
  virtual VOID SetClassTag(const GUI_CLASS_RECORD* Record);                  // slot 37
  virtual const GUI_CLASS_RECORD* GetClassTag();                             // slot 38

  // Reference pair outside the table: AddRef adds one; Release drops one
  // and runs the deleting destructor at 0 (a count already at 0 is left).
  VOID AddRef();
  VOID Release();
  UINT32 GetRefCount() const { return RefCount; }

  // Objects constructed and not yet destroyed (for leak checks).
  static UINTN LiveCount();

  CGuiObject(const CGuiObject&) = delete;
  CGuiObject& operator=(const CGuiObject&) = delete;

 protected:
  const GUI_CLASS_RECORD* ClassTag = nullptr;
  CView* View = nullptr;
  UINT32 RefCount = 2;
};
