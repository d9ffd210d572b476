// The shared slot implementations of the control base.
#include "engine/browser/control_base.h"

#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/question_conditions.h"

// Supplies the default operations that text-mode controls can put in their method tables, so that
// a type replaces only the slots it needs. Creation starts from a root object, and Initialize then
// copies the header of a parsed record, which ControlBaseSetFocus needs to evaluate the question's
// conditions. The setters only store into the shared CONTROL_OBJECT head and draw nothing.
// Separately from the controls, ReadColorScheme collects the colours from a hook and lets
// gColorSchemeFill override them.
static EFI_STATUS CreateRootOf(VOID** Object) { return RootObjectCreate((ROOT_OBJECT**)Object); }

EFI_STATUS ControlBaseCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(CONTROL_OBJECT), CreateRootOf, &gControlBaseMethods);
}

EFI_STATUS ControlBaseDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  // The root part is the start of this same record, so it is torn down with FALSE; freeing it here
  // would make the PoolFree below a double free.
  RootObjectDestroy((ROOT_OBJECT*)Control, FALSE);
  if (FreeIt) PoolFree(Control);
  return EFI_SUCCESS;
}

EFI_STATUS ControlBaseInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  RootObjectInitialize((ROOT_OBJECT*)Control, (VOID*)Record);
  if (Record == nullptr || Record->Opcode == 0 || (Record->Flags & CONTROL_FLAG_PARSED) == 0) return EFI_UNSUPPORTED;
  MemCopy(&Control->ControlData, Record, kControlRecordHeaderSize);
  return EFI_SUCCESS;
}

EFI_STATUS ControlBaseDraw(CONTROL_OBJECT*) { return EFI_SUCCESS; }

EFI_STATUS ControlBaseHandleAction(CONTROL_OBJECT*, ACTION_READER*) { return EFI_UNSUPPORTED; }

EFI_STATUS ControlBaseSetCallback(CONTROL_OBJECT* Control, VOID* Container, CONTROL_CALLBACK Callback,
                                  VOID* CallbackData) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  Control->Callback = Callback;
  Control->CallbackContainer = Container;
  Control->CallbackData = CallbackData;
  return EFI_SUCCESS;
}

EFI_STATUS ControlBaseSetFocus(CONTROL_OBJECT* Control, BOOLEAN Focus) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // Conditions are tested only when the focus is taken. A control that became hidden while focused
  // can therefore still give the focus up.
  if (Focus && ControlEvalConditions(&Control->ControlData) != kConditionShown) return EFI_UNSUPPORTED;
  if (Focus && Control->Focused) return EFI_SUCCESS;
  Control->Focused = Focus ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS ControlStoreFocus(CONTROL_OBJECT* Control, BOOLEAN Focus) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  Control->Focused = Focus ? 1 : 0;
  return EFI_SUCCESS;
}

// The base table refuses the focus, so a type that can be focused must put another routine in this
// slot, such as ControlBaseSetFocus or ControlStoreFocus.
static EFI_STATUS ControlFocusUnsupported(CONTROL_OBJECT*, BOOLEAN) { return EFI_UNSUPPORTED; }

EFI_STATUS ControlBaseSetPosition(CONTROL_OBJECT* Control, UINT16 Left, UINT16 Top) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  Control->Left = Left;
  Control->Top = Top;
  return EFI_SUCCESS;
}

EFI_STATUS ControlBaseSetDimensions(CONTROL_OBJECT* Control, UINT16 Width, UINT16 Height) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  Control->Width = Width;
  Control->Height = Height;
  return EFI_SUCCESS;
}

EFI_STATUS ControlBaseSetAttributes(CONTROL_OBJECT* Control, UINT8 Foreground, UINT8 Background) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // 0 stands for "keep the present colour", so a caller can change one of the two colours alone.
  if (Foreground != 0) Control->Foreground = Foreground;
  if (Background != 0) Control->Background = Background;
  return EFI_SUCCESS;
}

EFI_STATUS ControlBaseGetControlHeight(CONTROL_OBJECT* Control, const VOID*, UINT16* Height) {
  if (Control == nullptr || Height == nullptr) return EFI_INVALID_PARAMETER;
  *Height = 1;
  return EFI_SUCCESS;
}

EFI_STATUS ControlUnsupportedHeight(CONTROL_OBJECT*, const VOID*, UINT16*) { return EFI_UNSUPPORTED; }

const CONTROL_METHODS gControlBaseMethods = {
    ControlBaseCreate,        ControlBaseDestroy,          ControlBaseInitialize,     ControlBaseDraw,
    ControlBaseHandleAction,  ControlBaseSetCallback,      ControlFocusUnsupported,   ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes,    ControlBaseGetControlHeight,
};

VOID ReadColorScheme(UINT8* Scheme) {
  MemZero(Scheme, kColorSchemeEntries);
  UINT8* outputs[kColorSchemeEntries];
  // The hook takes an array of pointers, one for each entry, so each is aimed at its byte of
  // Scheme. An entry the hook does not write stays 0 from the clearing above.
  for (UINTN i = 0; i < kColorSchemeEntries; ++i) outputs[i] = &Scheme[i];
  CallColorSchemeHook(outputs);
  for (UINTN i = 0; gColorSchemeFill != nullptr && i < kColorSchemeEntries; ++i)
    if (gColorSchemeFill[i] != 0) Scheme[i] = gColorSchemeFill[i];
}

const UINT8* gColorSchemeFill = nullptr;
