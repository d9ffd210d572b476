// The root object of the engine's text-mode classes and the shared
// construction step of derived classes.
#include "engine/browser/object_model.h"

#include "engine/core/pool_memory.h"

// Provides the root class and the construction step that builds derived objects on top of it. Each
// Create fills in a record it is given, or allocates one when the pointer is null, so a chain of
// Creates works on a single record. Each level installs its table after its base has run, which
// leaves the most derived table in place.
EFI_STATUS RootObjectCreate(ROOT_OBJECT** Object) {
  if (Object == nullptr) return EFI_INVALID_PARAMETER;
  if (*Object == nullptr) {
    *Object = (ROOT_OBJECT*)PoolAllocZeroed(sizeof(ROOT_OBJECT));
    if (*Object == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  (*Object)->Methods = &gRootObjectMethods;
  return EFI_SUCCESS;
}

EFI_STATUS RootObjectDestroy(ROOT_OBJECT* Object, BOOLEAN FreeIt) {
  if (Object != nullptr && FreeIt) PoolFree(Object);
  return EFI_SUCCESS;
}

EFI_STATUS RootObjectInitialize(ROOT_OBJECT*, VOID*) { return EFI_SUCCESS; }

EFI_STATUS RootObjectDraw(ROOT_OBJECT*) { return EFI_SUCCESS; }

EFI_STATUS RootObjectHandleAction(ROOT_OBJECT*, VOID*) { return EFI_UNSUPPORTED; }

EFI_STATUS RootObjectSetCallback(ROOT_OBJECT* Object, VOID* Owner, OBJECT_CALLBACK Callback, VOID* Context) {
  if (Object == nullptr) return EFI_INVALID_PARAMETER;
  Object->Callback = Callback;
  Object->Owner = Owner;
  Object->Context = Context;
  return EFI_SUCCESS;
}

const OBJECT_METHODS gRootObjectMethods = {
    RootObjectCreate,       RootObjectDestroy, RootObjectInitialize, RootObjectDraw,
    RootObjectHandleAction, RootObjectSetCallback,
};

EFI_STATUS CreateDerivedObject(VOID** Object, UINTN Size, EFI_STATUS (*BaseCreate)(VOID** Object),
                               const VOID* Methods) {
  if (Object == nullptr) return EFI_INVALID_PARAMETER;
  BOOLEAN allocated = FALSE;
  if (*Object == nullptr) {
    *Object = PoolAllocZeroed(Size);
    if (*Object == nullptr) return EFI_OUT_OF_RESOURCES;
    allocated = TRUE;
  }
  // The record already exists at its full derived size, so a base Create that follows the same
  // convention reuses it instead of allocating a smaller one.
  EFI_STATUS status = BaseCreate(Object);
  if (EFI_ERROR(status)) {
    // Only a record allocated by this call is freed; one passed in still belongs to the caller.
    if (allocated) FreePoolAndClear(Object);
    return status;
  }
  *(const VOID**)*Object = Methods;
  return EFI_SUCCESS;
}
