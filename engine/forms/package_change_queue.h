// Forms packages that drivers publish or remove while setup runs: the HII
// Database notification queues each change; the loop of the setup user
// interface coalesces the queue and applies what is left between two
// passes (ApplyPackageChangeQueue).
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/hii_database.h"

struct PACKAGE_CHANGE {
  EFI_HII_HANDLE Handle;
  UINTN NotifyType;     // EFI_HII_DATABASE_NOTIFY_NEW_PACK, _REMOVE_PACK or _ADD_PACK
  UINT8* FormsPackage;  // copy (new and add notifications), or null
  UINT64 PackageSize;
  PACKAGE_CHANGE* Previous;
  PACKAGE_CHANGE* Next;
};
static_assert(sizeof(PACKAGE_CHANGE) == 48, "PACKAGE_CHANGE is 48 bytes");

struct PACKAGE_CHANGE_QUEUE {
  UINT64 Count;
  PACKAGE_CHANGE* First;
  PACKAGE_CHANGE* Last;
};
extern PACKAGE_CHANGE_QUEUE gPackageChangeQueue;
// Set while the queue holds changes.
extern BOOLEAN gPackageChangePending;
// The formset whose caches the next ApplyPendingSetupChanges grows (with
// gSetupDynamicUpdate set).
extern EFI_HII_HANDLE gDynamicPendingHandle;

// The HII Database notification of forms packages: queues the change (a
// copy of the forms package for new and add notifications). The tables
// are not touched here.
EFI_STATUS EFIAPI HiiPackageNotify(UINT8 PackageType, CONST EFI_GUID* PackageGuid,
                                   CONST EFI_HII_PACKAGE_HEADER* Package, EFI_HII_HANDLE Handle,
                                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

// Unlinks and frees Node.
VOID PackageQueueUnlink(PACKAGE_CHANGE* Node);
// Drops nodes other than Node (or, with mode 0, Node itself): mode 0 Node;
// mode 1 every node of Handle; mode 2 every node of Handle older than Node;
// mode 3 the nodes older than Node with Node's handle and type.
// @retval EFI_SUCCESS           A node was dropped.
// @retval EFI_NOT_FOUND         None was.
// @retval EFI_INVALID_PARAMETER Mode 0 or 3 without a node.
EFI_STATUS PackageQueueDrop(UINTN Mode, EFI_HII_HANDLE Handle, PACKAGE_CHANGE* Node);
// Coalesces the queue: repeated notifications of a handle collapse into
// the newest, a new and a remove of the same handle cancel out, and
// changes of handles the tables do not know (and have no new notification
// for) are dropped.
VOID PackageQueueProcess();
// Drops every queued change and clears the pending flag.
VOID PackageQueueClear();

// Applies the coalesced queue to the current tables: new package lists are
// added, removed ones removed, changed ones parsed again.
VOID ApplyPackageChangeQueue();

// After a driver callback: grows the caches for the formset a dynamic
// update left pending and gives the pages of removed formsets handle 0.
// @retval EFI_UNSUPPORTED  No page table.
EFI_STATUS ApplyPendingSetupChanges();
