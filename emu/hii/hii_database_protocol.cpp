// EFIAPI entries of EFI_HII_DATABASE_PROTOCOL over PackageDatabase.
#include "emu/hii/hii.h"

namespace emu {

namespace {

// Forwards database protocol calls to the PackageDatabase owned by the Hii that This belongs to.
// The entries tick the core, resolve the database and answer EFI_INVALID_PARAMETER when This is
// unknown; the other arguments are passed on unexamined, so checking them and choosing the status
// is left to PackageDatabase. Setting the keyboard layout is the one call with extra work: it also
// needs the core's boot services to signal an event group, so it resolves the Hii itself.
hii::PackageDatabase* Db(const EFI_HII_DATABASE_PROTOCOL* This) {
  Hii* h = Hii::FromProtocol(This);
  return h ? &h->Database() : nullptr;
}

EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This, const EFI_HII_PACKAGE_LIST_HEADER* List,
                                 const EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  // The lookup goes by address, not by content, so a caller's own copy of the protocol structure
  // is refused here as well.
  if (!db) return EFI_INVALID_PARAMETER;
  return db->NewPackageList(List, DriverHandle, Handle);
}

EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->RemovePackageList(Handle);
}

EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                    const EFI_HII_PACKAGE_LIST_HEADER* List) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->UpdatePackageList(Handle, List);
}

// HandleBufferLength is passed as the caller's own pointer, so a length the database writes lands
// directly in the caller's variable, whatever status comes back.
EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType, EFI_GUID* PackageGuid,
                                   UINTN* HandleBufferLength, EFI_HII_HANDLE* Handle) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handle);
}

EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                     UINTN* BufferSize, EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->ExportPackageLists(Handle, BufferSize, Buffer);
}

// NotifyHandle receives the registration's identity, which the caller must keep in order to pass
// it to UnregisterPackageNotify later.
EFI_STATUS EFIAPI RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                        EFI_GUID* PackageGuid, EFI_HII_DATABASE_NOTIFY Fn,
                                        EFI_HII_DATABASE_NOTIFY_TYPE NotifyType, EFI_HANDLE* NotifyHandle) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->RegisterPackageNotify(PackageType, PackageGuid, Fn, NotifyType, NotifyHandle);
}

EFI_STATUS EFIAPI UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HANDLE NotificationHandle) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->UnregisterPackageNotify(NotificationHandle);
}

// The length here is a UINT16, unlike the UINTN lengths of the list and export calls, and the
// pointer must keep that width all the way down.
EFI_STATUS EFIAPI FindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL* This, UINT16* KeyGuidBufferLength,
                                      EFI_GUID* KeyGuidBuffer) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->FindKeyboardLayouts(KeyGuidBufferLength, KeyGuidBuffer);
}

EFI_STATUS EFIAPI GetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL* This, EFI_GUID* KeyGuid,
                                    UINT16* KeyboardLayoutLength, EFI_HII_KEYBOARD_LAYOUT* KeyboardLayout) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->GetKeyboardLayout(KeyGuid, KeyboardLayoutLength, KeyboardLayout);
}

// Does nothing on purpose: CreateEventEx refuses an EVT_NOTIFY_SIGNAL event that has no
// notification function.
VOID EFIAPI IgnoreEvent(EFI_EVENT, VOID*) {}

// Changes the layout first and announces it second, so listeners that query the database see the
// new layout. A failed change signals nothing.
EFI_STATUS EFIAPI SetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL* This, EFI_GUID* KeyGuid) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  EFI_STATUS s = h->Database().SetKeyboardLayout(KeyGuid);
  if (EFI_ERROR(s)) return s;
  // Tell the members of the layout-change event group.
  EFI_BOOT_SERVICES* bs = h->GetCore().BootServices();
  EFI_EVENT ev = nullptr;
  // Failure to create the event is not reported: the layout has already changed, so the call still
  // counts as a success.
  if (!EFI_ERROR(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, IgnoreEvent, nullptr,
                                   &gEfiHiiSetKeyboardLayoutEventGuid, &ev))) {
    // Signalling one member of an event group signals all of them, so this short-lived event joins
    // the group only to trigger the others. Closing it afterwards keeps each layout change from
    // leaving another event behind.
    bs->SignalEvent(ev);
    bs->CloseEvent(ev);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE PackageListHandle,
                                       EFI_HANDLE* DriverHandle) {
  CurrentCore().Tick();
  hii::PackageDatabase* db = Db(This);
  if (!db) return EFI_INVALID_PARAMETER;
  return db->GetPackageListHandle(PackageListHandle, DriverHandle);
}

}  // namespace

// Runs in the constructor before the protocol is installed. The structure starts out zeroed, so an
// entry missing from this list would be a null pointer to callers.
void Hii::FillDatabase(EFI_HII_DATABASE_PROTOCOL* p) {
  p->NewPackageList = NewPackageList;
  p->RemovePackageList = RemovePackageList;
  p->UpdatePackageList = UpdatePackageList;
  p->ListPackageLists = ListPackageLists;
  p->ExportPackageLists = ExportPackageLists;
  p->RegisterPackageNotify = RegisterPackageNotify;
  p->UnregisterPackageNotify = UnregisterPackageNotify;
  p->FindKeyboardLayouts = FindKeyboardLayouts;
  p->GetKeyboardLayout = GetKeyboardLayout;
  p->SetKeyboardLayout = SetKeyboardLayout;
  p->GetPackageListHandle = GetPackageListHandle;
}

}  // namespace emu
