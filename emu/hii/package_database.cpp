// The HII database: package lists, notifications, keyboard layouts.
#include "emu/hii/package_database.h"

#include <cstring>

#include "emu/core/recorder.h"
#include "emu/hii/byte_io.h"

namespace emu::hii {

namespace {

// Handles are opaque tokens, never dereferenced; deterministic values keep
// records and logs comparable between runs.
constexpr uintptr_t kListHandleBase = 0x4849490000ULL;
// The bases are 0x50000 apart, so list and notification handles differ while list serials stay
// below that number.
constexpr uintptr_t kNotifyHandleBase = 0x48494E0000ULL;

std::string TypesJson(const PackageList& list) {
  std::string s = "[";
  for (size_t i = 0; i < list.Packages.size(); ++i) {
    if (i) s += ",";
    s += std::to_string(list.Packages[i].Type());
  }
  return s + "]";
}

std::string LanguagesJson(const PackageList& list) {
  std::string s = "[";
  // Packages without strings are skipped, so the index cannot decide about the comma as it does in
  // TypesJson.
  bool first = true;
  for (const HiiPackage& p : list.Packages) {
    if (!p.Strings) continue;
    if (!first) s += ",";
    s += RecordField::Quote(p.Strings->Primary());
    first = false;
  }
  return s + "]";
}

}  // namespace

bool PackageMatches(const HiiPackage& p, UINT8 type, const EFI_GUID* guid) {
  if (type == EFI_HII_PACKAGE_TYPE_ALL) return true;
  if (p.Type() != type) return false;
  // For a GUID package the type alone is not enough: its GUID must match too, and a null guid
  // matches none. Guid() is dereferenced after the type test has shown that p is a GUID package.
  return type != EFI_HII_PACKAGE_TYPE_GUID || (guid && *p.Guid() == *guid);
}

// The pointer is good until the list is removed. A notification function may do that, so callers
// look the handle up again after Notify instead of keeping the old pointer.
PackageListRecord* PackageDatabase::Find(EFI_HII_HANDLE handle) {
  for (auto& r : Lists_)
    if (r->Handle == handle) return r.get();
  return nullptr;
}

std::vector<PackageListRecord*> PackageDatabase::Lists() {
  std::vector<PackageListRecord*> out;
  for (auto& r : Lists_) out.push_back(r.get());
  return out;
}

void PackageDatabase::RecordAdded(const PackageListRecord& r) {
  if (!Rec_) return;
  Rec_->Event("hii_package_list_added", {RecordField("handle", (uint64_t)r.Serial),
                                         RecordField("guid", GuidToString(r.List.Guid)),
                                         RecordField::Raw("types", TypesJson(r.List)),
                                         RecordField::Raw("languages", LanguagesJson(r.List))});
}

bool PackageDatabase::Listened(EFI_HII_DATABASE_NOTIFY_TYPE type) const {
  // Mask may hold several event bits; one shared bit is enough.
  for (const Notification& n : Notifications_)
    if ((n.Mask & type) != 0) return true;
  return false;
}

void PackageDatabase::Notify(EFI_HII_HANDLE handle, size_t index, EFI_HII_DATABASE_NOTIFY_TYPE type) {
  // Most events (every export) have no listener: no copy for them.
  if (!Listened(type)) return;
  // A copy: a notification function may register or unregister others.
  std::vector<Notification> snapshot = Notifications_;
  for (const Notification& n : snapshot) {
    // Looked up afresh for each listener, because the one before may have changed the database.
    PackageListRecord* r = Find(handle);
    if (!r || index >= r->List.Packages.size()) return;  // removed from inside a notification
    const HiiPackage& p = r->List.Packages[index];
    if (!(n.Mask & type) || !PackageMatches(p, n.Type, n.Type == EFI_HII_PACKAGE_TYPE_GUID ? &n.Guid : nullptr))
      continue;
    bool stillRegistered = false;
    // The snapshot may still hold a listener that an earlier callback unregistered, so the live
    // list decides. A listener registered during this round is not in the snapshot and waits for
    // the next event.
    for (const Notification& live : Notifications_) stillRegistered |= live.Handle == n.Handle;
    if (!stillRegistered) continue;
    n.Fn(p.Type(), p.Guid(), p.Header(), handle, type);
  }
}

EFI_STATUS PackageDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver,
                                           EFI_HII_HANDLE* handle) {
  if (!list) return EFI_INVALID_PARAMETER;
  // The buffer must really hold PackageLength bytes, as that header field is passed on as the
  // available size.
  return NewPackageList((const uint8_t*)list, list->PackageLength, driver, handle);
}

EFI_STATUS PackageDatabase::NewPackageList(const uint8_t* data, size_t available, EFI_HANDLE driver,
                                           EFI_HII_HANDLE* handle) {
  if (!data || !handle) return EFI_INVALID_PARAMETER;
  auto r = std::make_unique<PackageListRecord>();
  if (EFI_ERROR(PackageList::Parse(data, available, &r->List))) return EFI_INVALID_PARAMETER;
  // A GUID may be published once. Refusing here, before a serial is taken, means that failed calls
  // do not shift the handles of later lists.
  for (auto& other : Lists_)
    if (other->List.Guid == r->List.Guid) return EFI_INVALID_PARAMETER;
  r->Serial = NextSerial_++;
  r->Handle = (EFI_HII_HANDLE)(kListHandleBase + r->Serial);
  r->Driver = driver;
  // The handle and the package count are saved because r is moved into Lists_ below.
  EFI_HII_HANDLE h = r->Handle;
  size_t count = r->List.Packages.size();
  RecordAdded(*r);
  Lists_.push_back(std::move(r));
  *handle = h;
  // Runs once the list can be found and *handle is set, since Notify looks it up by handle. If a
  // callback removes the list, the remaining calls find nothing and return.
  for (size_t i = 0; i < count; ++i) Notify(h, i, EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::RemovePackageList(EFI_HII_HANDLE handle) {
  PackageListRecord* r = Find(handle);
  if (!r || !handle) return EFI_NOT_FOUND;
  // Listeners are told of each package while it is still in the list; the list is then erased as a
  // whole.
  for (size_t i = 0; i < r->List.Packages.size(); ++i) {
    Notify(handle, i, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
    r = Find(handle);
    if (!r) return EFI_SUCCESS;  // a notification removed it already
  }
  // If a callback removed the list, the nested call wrote this record and the loop above has
  // returned, so the removal is recorded once.
  if (Rec_)
    Rec_->Event("hii_package_list_removed",
                {RecordField("handle", (uint64_t)r->Serial), RecordField("guid", GuidToString(r->List.Guid))});
  for (size_t i = 0; i < Lists_.size(); ++i) {
    if (Lists_[i].get() == r) {
      Lists_.erase(Lists_.begin() + (long)i);
      break;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER* list) {
  if (!list) return EFI_INVALID_PARAMETER;
  return UpdatePackageList(handle, (const uint8_t*)list, list->PackageLength);
}

EFI_STATUS PackageDatabase::UpdatePackageList(EFI_HII_HANDLE handle, const uint8_t* data, size_t available) {
  if (!data) return EFI_INVALID_PARAMETER;
  PackageList incoming;
  // The new data is parsed in full before anything is removed, so a malformed update leaves the
  // old list as it was.
  if (EFI_ERROR(PackageList::Parse(data, available, &incoming))) return EFI_INVALID_PARAMETER;
  if (!handle || !Find(handle)) return EFI_NOT_FOUND;
  // Remove the old packages of the incoming types, one at a time.
  size_t i = 0;
  // The index advances past packages that stay. For packages F, S, F and an incoming F, index 0 is
  // erased, S then moves to 0 and is kept, and the last F is erased at index 1.
  while (PackageListRecord* r = Find(handle)) {
    if (i >= r->List.Packages.size()) break;
    bool replaced = false;
    for (const HiiPackage& n : incoming.Packages)
      replaced |= PackageMatches(r->List.Packages[i], n.Type(), n.Guid());
    if (!replaced) {
      ++i;
      continue;
    }
    // Comes before the erase because listeners are handed the package's header and GUID.
    Notify(handle, i, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
    r = Find(handle);
    if (!r) return EFI_SUCCESS;
    r->List.Packages.erase(r->List.Packages.begin() + (long)i);
  }
  for (HiiPackage& n : incoming.Packages) {
    // The callbacks for the previous package may have removed the list; the update then ends with
    // success.
    PackageListRecord* r = Find(handle);
    if (!r) return EFI_SUCCESS;
    r->List.Packages.push_back(std::move(n));
    Notify(handle, r->List.Packages.size() - 1, EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  }
  if (PackageListRecord* r = Find(handle); r && Rec_)
    Rec_->Event("hii_package_list_updated",
                {RecordField("handle", (uint64_t)r->Serial), RecordField::Raw("types", TypesJson(r->List))});
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::ListPackageLists(UINT8 type, const EFI_GUID* guid, UINTN* bufferLength,
                                             EFI_HII_HANDLE* buffer) {
  if (!bufferLength || (*bufferLength > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  // A guid must be given for the GUID type and for no other.
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  auto matches = [&](const PackageListRecord& r) {
    // These two types select every list, even one without packages.
    if (type == EFI_HII_PACKAGE_TYPE_ALL || type == EFI_HII_PACKAGE_END) return true;
    for (const HiiPackage& p : r.List.Packages)
      if (PackageMatches(p, type, guid)) return true;
    return false;
  };
  // Counted first, then written: no copy of the handles.
  size_t count = 0;
  for (auto& r : Lists_) count += matches(*r) ? 1 : 0;
  if (count == 0) return EFI_NOT_FOUND;
  // With 8-byte handles, three matching lists need 24 bytes; a 16-byte buffer is left unwritten
  // and the caller is told 24.
  UINTN need = count * sizeof(EFI_HII_HANDLE);
  if (*bufferLength < need) {
    *bufferLength = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  size_t k = 0;
  for (auto& r : Lists_)
    if (matches(*r)) buffer[k++] = r->Handle;
  *bufferLength = need;
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::ExportPackageLists(EFI_HII_HANDLE handle, UINTN* bufferSize,
                                               EFI_HII_PACKAGE_LIST_HEADER* buffer) {
  if (!bufferSize || (*bufferSize > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  // The lists to export, taken before any notification runs: one list
  // (the usual call, without a copy of the handles) or all of them.
  std::vector<EFI_HII_HANDLE> all;
  EFI_HII_HANDLE one = handle;
  const EFI_HII_HANDLE* which = &one;
  size_t count = 1;
  if (handle) {
    if (!Find(handle)) return EFI_NOT_FOUND;
  } else {
    // With no lists published, count is 0 and the export succeeds with a size of 0.
    for (auto& r : Lists_) all.push_back(r->Handle);
    which = all.data();
    count = all.size();
  }
  // Finds each list again on every call, so lists removed by a notification drop out of the second
  // sum.
  auto size = [&] {
    UINTN n = 0;
    for (size_t i = 0; i < count; ++i)
      if (PackageListRecord* r = Find(which[i])) n += r->List.Size();
    return n;
  };
  UINTN need = size();
  if (*bufferSize < need) {
    *bufferSize = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Reached once the buffer is large enough for the first sum, so a plain size query notifies
  // nobody.
  if (Listened(EFI_HII_DATABASE_NOTIFY_EXPORT_PACK)) {
    for (size_t k = 0; k < count; ++k) {
      PackageListRecord* r = Find(which[k]);
      for (size_t i = 0; r && i < r->List.Packages.size(); ++i) {
        Notify(which[k], i, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
        r = Find(which[k]);
      }
    }
    // Notifications may have changed the lists: size again before copying.
    need = size();
    // The listeners have already run by now, and a retry with a larger buffer runs them again.
    if (*bufferSize < need) {
      *bufferSize = need;
      return EFI_BUFFER_TOO_SMALL;
    }
  }
  uint8_t* out = (uint8_t*)buffer;
  for (size_t k = 0; k < count; ++k) {
    PackageListRecord* r = Find(which[k]);
    if (!r) continue;
    // need was summed from the same Size() values and no callback runs during the copy, so the
    // lists lie back to back and end at need.
    size_t bytes = r->List.Size();
    r->List.WriteTo(out);
    out += bytes;
  }
  *bufferSize = need;
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::RegisterPackageNotify(UINT8 type, const EFI_GUID* guid, EFI_HII_DATABASE_NOTIFY fn,
                                                  EFI_HII_DATABASE_NOTIFY_TYPE notifyType,
                                                  EFI_HANDLE* notifyHandle) {
  // A notifyType of 0 has no event bit, so such a listener could not be called.
  if (!fn || !notifyHandle || notifyType == 0) return EFI_INVALID_PARAMETER;
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  Notification n;
  n.Handle = (EFI_HANDLE)(kNotifyHandleBase + NextNotify_++);
  n.Type = type;
  n.Guid = guid ? *guid : EFI_GUID{};
  n.Fn = fn;
  n.Mask = notifyType;
  // Added at the end, so listeners are called in the order of registration.
  Notifications_.push_back(n);
  *notifyHandle = n.Handle;
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::UnregisterPackageNotify(EFI_HANDLE notifyHandle) {
  if (!notifyHandle) return EFI_INVALID_PARAMETER;
  for (size_t i = 0; i < Notifications_.size(); ++i) {
    if (Notifications_[i].Handle == notifyHandle) {
      Notifications_.erase(Notifications_.begin() + (long)i);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Returns a pointer into the package's own bytes, which holds as long as that package stays in the
// database. If several packages carry the GUID, the first one published wins.
const uint8_t* PackageDatabase::FindLayout(const EFI_GUID& guid) {
  for (auto& r : Lists_) {
    for (const HiiPackage& p : r->List.Packages) {
      if (p.Type() != EFI_HII_PACKAGE_KEYBOARD_LAYOUT) continue;
      const uint8_t* b = p.Bytes.data();
      // The layouts follow the package header one after another. Each starts with its own 16-bit
      // length, which leads to the next one, and has its GUID at offset 2.
      size_t count = Rd16(b + 4), at = sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR);
      for (size_t i = 0; i < count; ++i) {  // lengths validated at publication
        if (RdGuid(b + at + 2) == guid) return b + at;
        at += Rd16(b + at);
      }
    }
  }
  return nullptr;
}

EFI_STATUS PackageDatabase::FindKeyboardLayouts(UINT16* length, EFI_GUID* buffer) {
  if (!length || (*length > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_GUID> found;
  for (auto& r : Lists_) {
    for (const HiiPackage& p : r->List.Packages) {
      if (p.Type() != EFI_HII_PACKAGE_KEYBOARD_LAYOUT) continue;
      const uint8_t* b = p.Bytes.data();
      size_t count = Rd16(b + 4), at = sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR);
      for (size_t i = 0; i < count; ++i) {
        EFI_GUID g = RdGuid(b + at + 2);
        bool seen = false;
        // A layout carried by several packages is listed once, at its first place.
        for (const EFI_GUID& f : found) seen |= f == g;
        if (!seen) found.push_back(g);
        at += Rd16(b + at);
      }
    }
  }
  if (found.empty()) return EFI_NOT_FOUND;
  size_t need = found.size() * sizeof(EFI_GUID);
  // The length is a UINT16, so the result is cut to whole GUIDs: 65535 / 16 is 4095, which gives
  // 65520 bytes. Layouts beyond that are not reported.
  if (need > 0xFFFF) need = 0xFFFF / sizeof(EFI_GUID) * sizeof(EFI_GUID);
  if (*length < need) {
    *length = (UINT16)need;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, found.data(), need);
  *length = (UINT16)need;
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::GetKeyboardLayout(const EFI_GUID* guid, UINT16* length, EFI_HII_KEYBOARD_LAYOUT* layout) {
  if (!length || (*length > 0 && !layout)) return EFI_INVALID_PARAMETER;
  // A null guid asks for the current layout, and there is none until SetKeyboardLayout has
  // succeeded.
  if (!guid && !HaveLayout_) return EFI_NOT_FOUND;
  // The current layout is kept as a GUID, not as a pointer, so it is searched for on each call and
  // gives EFI_NOT_FOUND once its package is gone.
  const uint8_t* rec = FindLayout(guid ? *guid : CurrentLayout_);
  if (!rec) return EFI_NOT_FOUND;
  UINT16 need = Rd16(rec);
  if (*length < need) {
    *length = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(layout, rec, need);
  *length = need;
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::SetKeyboardLayout(const EFI_GUID* guid) {
  if (!guid) return EFI_INVALID_PARAMETER;
  // Checked before the assignment, so an unknown GUID leaves the current layout in force.
  if (!FindLayout(*guid)) return EFI_NOT_FOUND;
  CurrentLayout_ = *guid;
  HaveLayout_ = true;
  return EFI_SUCCESS;
}

EFI_STATUS PackageDatabase::GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE* driver) {
  // A null handle is a bad parameter here, while RemovePackageList answers it with EFI_NOT_FOUND.
  if (!driver || !handle) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Find(handle);
  if (!r) return EFI_NOT_FOUND;
  *driver = r->Driver;
  return EFI_SUCCESS;
}

}  // namespace emu::hii
