// The queue of forms-package changes and its application (see
// package_change_queue.h).
#include "engine/forms/package_change_queue.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_dynamic.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_tables.h"

// Collects HII package notifications in a linked list and applies them later, oldest first.
// HiiPackageNotify only exports the forms and appends a node; ApplyPackageChangeQueue has
// PackageQueueProcess drop the changes that cancel or repeat each other, then hands the rest to
// the formset code one by one. A node owns its exported package until a handler takes it and
// clears the field. An applied removal leaves gSetupDynamicUpdate and gDynamicPendingHandle set,
// and ApplyPendingSetupChanges finishes that work before the next new list or removal, or when
// called on its own.
PACKAGE_CHANGE_QUEUE gPackageChangeQueue;
BOOLEAN gPackageChangePending;
// The handle of an applied removal whose cache growth is still to be done; null when nothing is
// waiting.
EFI_HII_HANDLE gDynamicPendingHandle;

namespace {

// The queue changes with notifications held off.
struct TPL_GUARD {
  // The level to go back to at the end of the enclosing scope. Without boot services the guard
  // changes nothing.
  EFI_TPL Old;
  TPL_GUARD() : Old(gBS != nullptr ? gBS->RaiseTPL(TPL_NOTIFY) : TPL_APPLICATION) {}
  ~TPL_GUARD() {
    if (gBS != nullptr) gBS->RestoreTPL(Old);
  }
};

BOOLEAN IsKnownHandle(EFI_HII_HANDLE Handle) {
  // The last record is left out of the search, as in ApplyPackageAdded. Writing F + 1 also keeps a
  // count of 0 from wrapping.
  for (UINTN F = 0; gFormsets != nullptr && F + 1 < gFormsetCount; F++) {
    if (gFormsets[F].HiiHandle == reinterpret_cast<UINT64>(Handle)) return TRUE;
  }
  return FALSE;
}

// A NEW node of Handle older than Node.
BOOLEAN HasOlderNew(const PACKAGE_CHANGE* Node) {
  for (const PACKAGE_CHANGE* At = Node->Previous; At != nullptr; At = At->Previous) {
    if (At->Handle == Node->Handle && At->NotifyType == EFI_HII_DATABASE_NOTIFY_NEW_PACK) return TRUE;
  }
  return FALSE;
}

// Needs the guard held by the caller and a node that is in the queue. It frees the node with any
// package it still owns, so neighbours have to be read before the call.
VOID UnlinkLocked(PACKAGE_CHANGE* Node) {
  if (Node->Previous != nullptr) Node->Previous->Next = Node->Next;
  if (Node->Next != nullptr) Node->Next->Previous = Node->Previous;
  if (gPackageChangeQueue.First == Node) gPackageChangeQueue.First = Node->Next;
  if (gPackageChangeQueue.Last == Node) gPackageChangeQueue.Last = Node->Previous;
  if (gPackageChangeQueue.Count != 0) gPackageChangeQueue.Count--;
  PoolFree(Node->FormsPackage);
  PoolFree(Node);
}

// The type-8 change: a package was added to a list the tables know, so
// the formset is parsed again in its own slot.
VOID ApplyPackageAdded(PACKAGE_CHANGE* Node) {
  UINTN PreviousVariables = GetVariableCount();
  if (gFormsets != nullptr && gFormsetCount != 0) {
    // The last index stands for "not found": with a count of 5, slots 0 to 3 are searched and 4
    // means no match.
    UINTN Index = gFormsetCount - 1;
    for (UINTN F = 0; F + 1 < gFormsetCount; F++) {
      if (gFormsetHandles[F] == Node->Handle) {
        Index = F;
        break;
      }
    }
    UINT8* Package = Node->FormsPackage;
    UINT64 Size = Node->PackageSize;
    // The package now belongs to this function. Clearing the field keeps the later unlink from
    // freeing it a second time.
    Node->FormsPackage = nullptr;
    if (Package == nullptr) Package = FormsetExportForms(Node->Handle, &Size);
    if (Package != nullptr) {
      if (Index == gFormsetCount - 1) {
        FormsetAddDynamic(Node->Handle, Package);
      } else {
        FORMSET_RECORD& Formset = gFormsets[Index];
        // The old package is retired before its pointer is overwritten, as the record holds the
        // pointer passed on here.
        FormsPackageRetire(&Formset.FormsPackage);
        Formset.FormsPackage = Package;
        Formset.ExportSize = Size;
        Formset.Parsed = 0;
        FormsetReadClass(&Formset);
        BOOLEAN WasDynamic = gSetupDynamicUpdate;
        gSetupDynamicUpdate = TRUE;
        EFI_STATUS Status = SetupDataRebuild(&Formset);
        gSetupDynamicUpdate = WasDynamic;
        SetupCachesGrow(Node->Handle, PreviousVariables);
        if (!EFI_ERROR(Status)) {
          gDynamicPageCount++;
          StoreDynamicPageCount();
        }
      }
    }
  }
  // With flag and handle cleared first, the call below skips the cache growth and only resets the
  // handles of removed pages.
  gSetupDynamicUpdate = FALSE;
  gDynamicPendingHandle = nullptr;
  ApplyPendingSetupChanges();
}

// There is room for one pending handle only, so a waiting removal is finished before the next
// change can overwrite it.
VOID ApplyPendingFirst() {
  if (gSetupDynamicUpdate && gDynamicPendingHandle != nullptr) ApplyPendingSetupChanges();
}

}  // namespace

EFI_STATUS EFIAPI HiiPackageNotify(UINT8 PackageType, CONST EFI_GUID* PackageGuid,
                                   CONST EFI_HII_PACKAGE_HEADER* Package, EFI_HII_HANDLE Handle,
                                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  (VOID) PackageType;
  (VOID) PackageGuid;
  (VOID) Package;
  // Zeroed memory leaves Next and FormsPackage null, which the end of the list and the changes
  // without a package depend on.
  auto* Node = static_cast<PACKAGE_CHANGE*>(PoolAllocZeroed(sizeof(PACKAGE_CHANGE)));
  if (Node == nullptr) return EFI_OUT_OF_RESOURCES;
  Node->Handle = Handle;
  Node->NotifyType = NotifyType;
  if (NotifyType == EFI_HII_DATABASE_NOTIFY_NEW_PACK || NotifyType == EFI_HII_DATABASE_NOTIFY_ADD_PACK)
    Node->FormsPackage = FormsetExportForms(Handle, &Node->PackageSize);
  // The export above runs at the caller's level; from here to the return the links, the count and
  // the pending flag change as one step.
  TPL_GUARD Guard;
  Node->Previous = gPackageChangeQueue.Last;
  if (gPackageChangeQueue.Last != nullptr) gPackageChangeQueue.Last->Next = Node;
  gPackageChangeQueue.Last = Node;
  if (gPackageChangeQueue.First == nullptr) gPackageChangeQueue.First = Node;
  gPackageChangeQueue.Count++;
  gPackageChangePending = TRUE;
  return EFI_SUCCESS;
}

VOID PackageQueueUnlink(PACKAGE_CHANGE* Node) {
  if (Node == nullptr) return;
  TPL_GUARD Guard;
  UnlinkLocked(Node);
}

// Mode 0 drops Node itself, mode 1 every node of Handle, mode 2 the nodes of Handle older than
// Node, and mode 3 the older ones that share both its handle and its type. Only mode 1 accepts a
// null Node.
EFI_STATUS PackageQueueDrop(UINTN Mode, EFI_HII_HANDLE Handle, PACKAGE_CHANGE* Node) {
  if ((Mode == 0 || Mode == 2 || Mode == 3) && Node == nullptr) return EFI_INVALID_PARAMETER;
  TPL_GUARD Guard;
  if (Mode == 0) {
    UnlinkLocked(Node);
    return EFI_SUCCESS;
  }
  BOOLEAN Dropped = FALSE;
  PACKAGE_CHANGE* At = Mode == 1 ? gPackageChangeQueue.Last : Node->Previous;
  while (At != nullptr) {
    // Read first, because UnlinkLocked may free At.
    PACKAGE_CHANGE* Before = At->Previous;
    BOOLEAN Match = Mode == 3 ? (At->Handle == Node->Handle && At->NotifyType == Node->NotifyType)
                              : At->Handle == Handle;
    if (Match && At != Node) {
      UnlinkLocked(At);
      Dropped = TRUE;
    }
    At = Before;
  }
  // The loop spares Node in every mode, so mode 1 drops it here, once nothing reads its fields any
  // more.
  if (Mode == 1 && Node != nullptr && Node->Handle == Handle) {
    UnlinkLocked(Node);
    Dropped = TRUE;
  }
  return Dropped ? EFI_SUCCESS : EFI_NOT_FOUND;
}

VOID PackageQueueProcess() {
  // Repeated removes and adds of a handle: the newest stands for them.
  for (PACKAGE_CHANGE* Node = gPackageChangeQueue.Last; Node != nullptr; Node = Node->Previous) {
    // Only older nodes are dropped, so Node stays alive and its Previous link is current when the
    // loop moves on. Remove, add, remove of one handle becomes add, remove.
    if (Node->NotifyType == EFI_HII_DATABASE_NOTIFY_REMOVE_PACK || Node->NotifyType == EFI_HII_DATABASE_NOTIFY_ADD_PACK)
      PackageQueueDrop(3, Node->Handle, Node);
  }
  PACKAGE_CHANGE* Node = gPackageChangeQueue.Last;
  while (Node != nullptr) {
    PACKAGE_CHANGE* Before = Node->Previous;
    if (Node->NotifyType == EFI_HII_DATABASE_NOTIFY_REMOVE_PACK) {
      if (HasOlderNew(Node)) {
        // Published and removed again in one batch: nothing happened.
        PackageQueueDrop(1, Node->Handle, Node);
        // Node is freed and Before may be too, so the walk restarts at the newest node. It still
        // ends, since each restart has dropped at least the removal and its older new
        // notification.
        Node = gPackageChangeQueue.Last;
        continue;
      }
      // Removing a list the tables never took in leaves nothing to undo.
      if (!IsKnownHandle(Node->Handle)) {
        PackageQueueDrop(0, Node->Handle, Node);
      } else {
        // What came before the removal no longer matters.
        PackageQueueDrop(2, Node->Handle, Node);
        // The drop may have freed the node saved in Before, so the link is read again.
        Before = Node->Previous;
      }
    } else if (Node->NotifyType == EFI_HII_DATABASE_NOTIFY_ADD_PACK) {
      // A list the tables do not know yet arrives whole with its new
      // notification, or not at all.
      if (!IsKnownHandle(Node->Handle) || HasOlderNew(Node)) PackageQueueDrop(0, Node->Handle, Node);
    }
    Node = Before;
  }
}

VOID PackageQueueClear() {
  TPL_GUARD Guard;
  while (gPackageChangeQueue.First != nullptr) UnlinkLocked(gPackageChangeQueue.First);
  gPackageChangeQueue.Count = 0;
  gPackageChangePending = FALSE;
}

VOID ApplyPackageChangeQueue() {
  if (!gPackageChangePending && gPackageChangeQueue.First == nullptr) return;
  PackageQueueProcess();
  for (;;) {
    PACKAGE_CHANGE* Node = nullptr;
    {
      // Only the read of First is guarded. The change itself is applied at the caller's level, so
      // notifications may arrive meanwhile; they join the end and this loop reaches them too.
      TPL_GUARD Guard;
      Node = gPackageChangeQueue.First;
    }
    if (Node == nullptr) break;
    switch (Node->NotifyType) {
      case EFI_HII_DATABASE_NOTIFY_NEW_PACK: {
        ApplyPendingFirst();
        UINT8* Package = Node->FormsPackage;
        // Cleared before the package is passed on, as the unlink after the switch frees whatever
        // the node still holds.
        Node->FormsPackage = nullptr;
        FormsetAddDynamic(Node->Handle, Package);
        break;
      }
      case EFI_HII_DATABASE_NOTIFY_REMOVE_PACK:
        ApplyPendingFirst();
        FormsetRemoveDynamic(Node->Handle);
        // Only noted here; the caches grow later, in ApplyPendingSetupChanges.
        gSetupDynamicUpdate = TRUE;
        gDynamicPendingHandle = Node->Handle;
        break;
      case EFI_HII_DATABASE_NOTIFY_ADD_PACK:
        ApplyPackageAdded(Node);
        break;
      default:
        break;
    }
    // Comes after the switch because the handlers still read the node.
    PackageQueueUnlink(Node);
  }
  TPL_GUARD Guard;
  gPackageChangePending = FALSE;
}

EFI_STATUS ApplyPendingSetupChanges() {
  // Returns before the pending state is touched, so a call made once the page table exists can
  // still finish it.
  if (gSetupPageTable == nullptr) return EFI_UNSUPPORTED;
  if (gSetupDynamicUpdate && gDynamicPendingHandle != nullptr) {
    SetupCachesGrow(gDynamicPendingHandle, GetVariableCount());
    gSetupDynamicUpdate = FALSE;
    gDynamicPendingHandle = nullptr;
  }
  // Starts at 1, so page 0 is left as it is. Pages whose record cannot be read are skipped.
  for (UINTN Id = 1; Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (!EFI_ERROR(GetPageRecord(Id, &Page)) && Page->HiiHandle == kPageHandleRemoved) Page->HiiHandle = kPageHandleNone;
  }
  return EFI_SUCCESS;
}
