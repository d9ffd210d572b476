// emu::forms::FormDriver as a client of the setup browser: SendForm for its
// own forms and BrowserCallback on its buffer store (see form_driver.h).
#include <cstdio>
#include <cstring>

#include "emu/forms/form_driver.h"
#include "uefi/hii/hii_package.h"
#include "uefi/protocol/hii_database.h"

namespace emu::forms {

namespace {

// Code units from 0x80 up become '?', so the recorder gets plain ASCII; a surrogate pair gives two
// of them.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? (char)c : '?';
  return out;
}

// A package list of nothing but its end package.
std::vector<uint8_t> EmptyPackageList(uint32_t tag) {
  // 16 bytes of GUID, 4 of list length and one 4-byte package header make up the 24 bytes.
  std::vector<uint8_t> list(24, 0);
  EFI_GUID guid = {0x7C3A5E10, 0x4B2D, 0x4E6F, {0x8A, 0x91, 0x02, 0xB3, 0xC4, 0xD5, 0xE6, 0x00}};
  // The tag goes into the last GUID byte, so the lists made for one SendForm have different GUIDs.
  guid.Data4[7] = (uint8_t)tag;
  memcpy(list.data(), &guid, sizeof guid);
  uint32_t length = 24;
  memcpy(list.data() + 16, &length, 4);
  // Low byte of the package's 24-bit length, which counts its own header; the type sits in byte
  // 23.
  list[20] = 4;
  list[23] = EFI_HII_PACKAGE_END;
  return list;
}

}  // namespace

EFI_STATUS FormDriver::Unpublish() {
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  // This status is what gets recorded when there is no published list or no database to ask.
  EFI_STATUS s = EFI_NOT_FOUND;
  if (HiiHandle_ &&
      Core_.BootServices()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&db) == EFI_SUCCESS)
    s = db->RemovePackageList(db, HiiHandle_);
  // Cleared only on success: a failed removal keeps the handle for another try, and a list that is
  // gone is not removed twice.
  if (!EFI_ERROR(s)) HiiHandle_ = nullptr;
  Core_.GetRecorder().Event("hii_remove", {{"driver", List_.Name}, {"status", (uint64_t)s}});
  return s;
}

void FormDriver::RunBootPhaseRequests() {
  if (!SendFormPending_) return;
  // Cleared before the call, because InRequests_ is not set on this path: a Callback during the
  // session would otherwise find the request still pending and open a second one.
  SendFormPending_ = false;
  CallSendForm("boot_phase");
}

void FormDriver::RunCallbackRequests() {
  // The browser calls back while a request runs (SendForm's own session):
  // the requests wait for the call after it.
  if (InRequests_) return;
  InRequests_ = true;
  if (SendFormPending_) {
    SendFormPending_ = false;
    CallSendForm("callback");
  }
  if (Edit_.Pending) {
    // The request is used up here even if the edit then finds no browser or no store.
    Edit_.Pending = false;
    EditThroughBrowser();
  }
  InRequests_ = false;
}

void FormDriver::CallSendForm(const char* context) {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  EFI_FORM_BROWSER2_PROTOCOL* browser = nullptr;
  EFI_STATUS s = bs->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, (void**)&browser);
  // A marker that differs from EFI_BROWSER_ACTION_REQUEST_NONE: 0xFF in the record means that
  // SendForm was not reached or left the request alone.
  EFI_BROWSER_ACTION_REQUEST request = 0xFF;
  std::vector<EFI_HII_HANDLE> handles;
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  // The database is looked up only for the request without forms, so db also tells the cleanup
  // below that the handles are temporary.
  if (SendFormNoForms_ && bs->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&db) == EFI_SUCCESS) {
    for (uint32_t i = 0; i < 3; ++i) {
      std::vector<uint8_t> list = EmptyPackageList(i);
      EFI_HII_HANDLE h = nullptr;
      if (db->NewPackageList(db, (const EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &h) == EFI_SUCCESS)
        handles.push_back(h);
    }
  } else if (HiiHandle_) {
    handles.push_back(HiiHandle_);
  }
  if (s == EFI_SUCCESS && browser != nullptr)
    s = browser->SendForm(browser, handles.data(), handles.size(), nullptr, 0, nullptr, &request);
  // With db null the handle is the driver's own HiiHandle_, which must stay published after the
  // form closes.
  if (db != nullptr)
    for (EFI_HII_HANDLE h : handles) db->RemovePackageList(db, h);
  Core_.GetRecorder().Event("send_form", {{"driver", List_.Name},
                                          {"context", context},
                                          {"handles", (uint64_t)handles.size()},
                                          {"status", (uint64_t)s},
                                          {"request", (uint64_t)request}});
}

EFI_STATUS FormDriver::BrowserRetrieve(EFI_FORM_BROWSER2_PROTOCOL* browser, const Store& st, std::u16string* config) {
  // Two calls: size 0 with no buffer asks for the length in bytes, the second fetches the text.
  // Any first answer other than EFI_BUFFER_TOO_SMALL is returned as it is, with *config unchanged.
  UINTN size = 0;
  EFI_GUID guid = st.Ifr.Guid;
  EFI_STATUS s = browser->BrowserCallback(browser, &size, nullptr, TRUE, &guid, st.Name.c_str());
  if (s != EFI_BUFFER_TOO_SMALL) return s;
  // One zeroed element beyond the reported size ends the string in any case; 10 bytes give 5 + 1
  // elements.
  std::vector<CHAR16> buffer(size / sizeof(CHAR16) + 1, 0);
  s = browser->BrowserCallback(browser, &size, buffer.data(), TRUE, &guid, st.Name.c_str());
  if (s == EFI_SUCCESS) *config = std::u16string((const char16_t*)buffer.data());
  return s;
}

void FormDriver::EditThroughBrowser() {
  EFI_FORM_BROWSER2_PROTOCOL* browser = nullptr;
  if (Core_.BootServices()->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, (void**)&browser) !=
      EFI_SUCCESS)
    return;
  const Store* store = nullptr;
  // The first buffer store in form order that is not live; EFI and name/value stores are passed
  // over.
  for (const Store& st : Stores_)
    if (st.Ifr.Kind == StoreKind::Buffer && !st.Live) {
      store = &st;
      break;
    }
  if (store == nullptr) return;
  // config has to be a reference: the retrieve calls below fill the string in the same argument
  // list, and a copy could be taken before that.
  auto record = [&](const char* op, EFI_STATUS s, const std::u16string& config) {
    Core_.GetRecorder().Event("browser_callback", {{"driver", List_.Name},
                                                   {"op", op},
                                                   {"status", (uint64_t)s},
                                                   {"config", Narrow(config)}});
  };
  std::u16string before;
  record("retrieve", BrowserRetrieve(browser, *store, &before), before);
  char text[64];
  // Offset and value are written in hex, the value as the two digits of one byte: offset 18 and
  // value 5 give OFFSET=12&WIDTH=1&VALUE=05. The longest text, with offset ffff, has 28
  // characters.
  snprintf(text, sizeof text, "OFFSET=%x&WIDTH=1&VALUE=%02x", Edit_.Offset, Edit_.Value);
  std::string ascii(text);
  std::u16string change(ascii.begin(), ascii.end());
  // Bytes, terminator included: the 26 characters of that example give 54.
  UINTN size = (change.size() + 1) * sizeof(CHAR16);
  EFI_GUID guid = store->Ifr.Guid;
  EFI_STATUS s = browser->BrowserCallback(browser, &size, (CHAR16*)change.data(), FALSE, &guid, store->Name.c_str());
  record("set", s, change);
  // Read again even if the set failed, so the records show what the browser holds afterwards.
  std::u16string after;
  record("retrieve", BrowserRetrieve(browser, *store, &after), after);
}

}  // namespace emu::forms
