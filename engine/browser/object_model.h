// The object model of the engine's text-mode objects: records whose first
// field is their class's table of operations, single inheritance by copying
// (a class's Create runs its base class's Create, then installs its own
// table), and the root object every class starts with.
#pragma once

#include "uefi/uefi_base.h"

struct ROOT_OBJECT;

// What an object calls when it has something to report: the owner given to
// SetCallback, the object itself and the context given with it.
typedef EFI_STATUS (*OBJECT_CALLBACK)(VOID* Owner, VOID* Object, VOID* Context);

// OBJECT_METHODS: the six slots every text-mode class has, in this order.
// Classes append their own slots behind them.
struct OBJECT_METHODS {
  // Allocates the class's record zero-filled when *Object is null, runs the
  // base class's Create on it and installs the class's table.
  EFI_STATUS (*Create)(ROOT_OBJECT** Object);
  // Releases what the object owns; the record itself only when FreeIt.
  EFI_STATUS (*Destroy)(ROOT_OBJECT* Object, BOOLEAN FreeIt);
  EFI_STATUS (*Initialize)(ROOT_OBJECT* Object, VOID* Data);
  EFI_STATUS (*Draw)(ROOT_OBJECT* Object);
  // EFI_UNSUPPORTED: the class does not use the action; offer it elsewhere.
  EFI_STATUS (*HandleAction)(ROOT_OBJECT* Object, VOID* Action);
  EFI_STATUS (*SetCallback)(ROOT_OBJECT* Object, VOID* Owner, OBJECT_CALLBACK Callback, VOID* Context);
};

// The root object (32 bytes), the head of every text-mode object.
struct ROOT_OBJECT {
  const OBJECT_METHODS* Methods;
  OBJECT_CALLBACK Callback;
  VOID* Owner;
  VOID* Context;
};
static_assert(sizeof(ROOT_OBJECT) == 32, "the root object is 32 bytes");

// The root class's table and its slots, for derived classes to reuse.
extern const OBJECT_METHODS gRootObjectMethods;

// @retval EFI_SUCCESS            *Object holds the record with the root table.
// @retval EFI_INVALID_PARAMETER  Object is null.
// @retval EFI_OUT_OF_RESOURCES   No record could be allocated (*Object stays null).
EFI_STATUS RootObjectCreate(ROOT_OBJECT** Object);
// Frees the record when FreeIt is set; a null object is accepted.
EFI_STATUS RootObjectDestroy(ROOT_OBJECT* Object, BOOLEAN FreeIt);
// Initialize and Draw of the root: nothing to do.
EFI_STATUS RootObjectInitialize(ROOT_OBJECT* Object, VOID* Data);
EFI_STATUS RootObjectDraw(ROOT_OBJECT* Object);
// Always EFI_UNSUPPORTED.
EFI_STATUS RootObjectHandleAction(ROOT_OBJECT* Object, VOID* Action);
// Stores Callback, Owner and Context.
// @retval EFI_INVALID_PARAMETER  Object is null.
EFI_STATUS RootObjectSetCallback(ROOT_OBJECT* Object, VOID* Owner, OBJECT_CALLBACK Callback, VOID* Context);

// The construction step every derived Create shares: allocates Size bytes
// zero-filled when *Object is null, runs BaseCreate on the record (freeing
// a record allocated here and clearing *Object when that fails) and then
// installs Methods.
// @retval EFI_INVALID_PARAMETER  Object is null.
// @retval EFI_OUT_OF_RESOURCES   The allocation failed.
// @retval others                 BaseCreate's error.
EFI_STATUS CreateDerivedObject(VOID** Object, UINTN Size, EFI_STATUS (*BaseCreate)(VOID** Object),
                               const VOID* Methods);
