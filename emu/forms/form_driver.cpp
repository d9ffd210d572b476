// One form driver of the board: see form_driver.h.
#include "emu/forms/form_driver.h"

#include <cstring>

#include "emu/forms/config_text.h"
#include "emu/forms/monitor_readings.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/ifr.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

namespace emu::forms {

namespace {

// Serves one package list of forms through the HII config access protocol. Start parses the form
// sets, installs the protocols, publishes the packages and builds the stores, and the other
// operations rely on what it set up. The static entries find the driver object behind the protocol
// pointer and pass the call on. Extract and Route split the string into configurations, and
// FindTarget picks a store for each. Block stores are read and written as whole images, with the
// routing protocol converting between image and text, while name/value stores keep one variable
// per name. Live stores show monitor readings and refuse writes.
constexpr uint32_t kStoreAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr uint8_t kFlagCallback = 0x04;  // EFI_IFR_FLAG_CALLBACK
// The bound includes the terminator, so the longest string ReadString accepts is 1048575
// characters.
constexpr size_t kMaxRequestChars = 1u << 20;

// Each byte becomes one character without decoding, which carries ASCII over unchanged.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string HexNumber(uint64_t v) {
  static const char16_t d[] = u"0123456789abcdef";
  std::u16string s;
  // The body runs at least once, so 0 gives "0" rather than an empty string; 300 gives "12c".
  do {
    s.insert(s.begin(), d[v & 15]);
    v >>= 4;
  } while (v);
  return s;
}

// A caller's string, copied within a bound; false without a terminator.
bool ReadString(const CHAR16* s, std::u16string* out) {
  for (size_t n = 0; n < kMaxRequestChars; ++n)
    if (s[n] == 0) {
      out->assign((const char16_t*)s, n);
      return true;
    }
  return false;
}

}  // namespace

FormDriver::FormDriver(Core& core, FormPackageList list, DriverShared* shared)
    : Core_(core), List_(std::move(list)), Shared_(shared) {
  // The entries cast the protocol pointer back to Instance, so Protocol must stay its first
  // member. Firmware holds the address of Instance_ after Start, so the object must not move while
  // installed.
  Instance_.Protocol = {ExtractConfigEntry, RouteConfigEntry, CallbackEntry};
  Instance_.Self = this;
}

// Undoes Start in reverse: the package list goes first, then the protocols on the handle it was
// registered with. Start clears both handles when it fails, so nothing is undone twice.
FormDriver::~FormDriver() {
  if (!HaveCore()) return;
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  if (HiiHandle_ && bs->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&db) == EFI_SUCCESS)
    db->RemovePackageList(db, HiiHandle_);
  if (Handle_)
    bs->UninstallMultipleProtocolInterfaces(Handle_, GuidPtr(gEfiDevicePathProtocolGuid), Path_.data(),
                                            GuidPtr(gEfiHiiConfigAccessProtocolGuid), &Instance_.Protocol, nullptr);
}

// A failure at any step takes back what the earlier steps installed, so the handle and the package
// list exist together or not at all.
EFI_STATUS FormDriver::Start() {
  std::string error;
  const std::vector<uint8_t>& b = List_.Bytes;
  if (!ReadFormsets(b.data(), b.size(), &Sets_, &error)) {
    Core_.GetRecorder().Event("form_driver_error", {{"driver", List_.Name}, {"error", error}});
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  // Both protocols are looked up before anything is installed, so this return needs no cleanup.
  if (bs->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&db) != EFI_SUCCESS ||
      bs->LocateProtocol(GuidPtr(gEfiHiiConfigRoutingProtocolGuid), nullptr, (void**)&Routing_) != EFI_SUCCESS)
    return EFI_NOT_FOUND;
  // HARDWARE / VENDOR node with the package list's GUID, then END.
  Path_ = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
  // The node length of 20 is the 4-byte header plus these 16 GUID bytes. With the 4-byte end node
  // the path is 24 bytes, and FindTarget compares it whole with the PATH of each request.
  Path_.insert(Path_.end(), b.begin(), b.begin() + 16);
  Path_.insert(Path_.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  // The protocols are registered by address and must be uninstalled with the same one, so Path_
  // must not be changed or reallocated from here on.
  EFI_STATUS s = bs->InstallMultipleProtocolInterfaces(&Handle_, GuidPtr(gEfiDevicePathProtocolGuid), Path_.data(),
                                                       GuidPtr(gEfiHiiConfigAccessProtocolGuid),
                                                       &Instance_.Protocol, nullptr);
  if (EFI_ERROR(s)) {
    Handle_ = nullptr;
    return s;
  }
  s = db->NewPackageList(db, (const EFI_HII_PACKAGE_LIST_HEADER*)b.data(), Handle_, &HiiHandle_);
  // BuildStores has to follow NewPackageList, because HiiString reads the value names through
  // HiiHandle_.
  if (EFI_ERROR(s) || !BuildStores()) {
    // The list is removed only if it was published, that is, when BuildStores was the step that
    // failed.
    if (!EFI_ERROR(s)) db->RemovePackageList(db, HiiHandle_);
    HiiHandle_ = nullptr;
    bs->UninstallMultipleProtocolInterfaces(Handle_, GuidPtr(gEfiDevicePathProtocolGuid), Path_.data(),
                                            GuidPtr(gEfiHiiConfigAccessProtocolGuid), &Instance_.Protocol, nullptr);
    Handle_ = nullptr;
    return EFI_ERROR(s) ? s : EFI_INVALID_PARAMETER;
  }
  Core_.GetRecorder().Event("form_driver", {{"driver", List_.Name}, {"formsets", (uint64_t)Sets_.size()},
                                            {"stores", (uint64_t)Stores_.size()}});
  return EFI_SUCCESS;
}

// The stores of every form set with their defaults; name/value names are
// read from the published strings (English).
bool FormDriver::BuildStores() {
  for (const IfrFormset& set : Sets_) {
    for (const IfrStore& s : set.Stores) {
      Store st;
      st.Ifr = s;
      st.Name = Widen(s.Name);
      // A buffer store with this name has no variable behind it: ReadBlock fills it from the
      // monitor, WriteDefaults skips it and RouteOne refuses it.
      st.Live = s.Kind == StoreKind::Buffer && s.Name == "HwMonitor";
      // Bytes that no question gives a default stay zero in the default image.
      if (s.Kind != StoreKind::NameValue) st.Defaults.assign(s.Size, 0);
      for (const IfrQuestion& q : set.Questions) {
        // Questions of other stores, and those with no width, add nothing to this store.
        if (q.VarStoreId != s.Id || q.Width == 0) continue;
        if (s.Kind == StoreKind::NameValue) {
          // Info is a string id in a name/value store but a byte offset in the other kinds.
          std::u16string name = HiiString(q.Info);
          // The name is also the variable's name, so one unreadable name fails the whole of Start.
          if (name.empty()) return false;
          NamedValue v{name, q.Width, q.HasDefault ? q.Default : std::vector<uint8_t>(q.Width, 0)};
          // Brings the default to exactly the question's width, padding with zeros or cutting.
          v.Default.resize(q.Width, 0);
          st.Values.push_back(v);
        } else if (q.HasDefault && (size_t)q.Info + q.Width <= st.Defaults.size()) {
          memcpy(st.Defaults.data() + q.Info, q.Default.data(), q.Width);
        }
      }
      Stores_.push_back(std::move(st));
    }
  }
  return true;
}

std::u16string FormDriver::HiiString(EFI_STRING_ID id) {
  EFI_HII_STRING_PROTOCOL* str = nullptr;
  if (Core_.BootServices()->LocateProtocol(GuidPtr(gEfiHiiStringProtocolGuid), nullptr, (void**)&str) != EFI_SUCCESS)
    return {};
  CHAR16 buf[128];
  // The size is in bytes and covers 127 characters and a terminator. A longer string makes
  // GetString fail and comes back empty, which BuildStores treats as an error.
  UINTN size = sizeof buf;
  if (str->GetString(str, "en-US", HiiHandle_, id, buf, &size, nullptr) != EFI_SUCCESS) return {};
  std::u16string out;
  for (size_t i = 0; i < 128 && buf[i]; ++i) out.push_back(buf[i]);
  return out;
}

// Compares GUID and name as well as id, since two form sets may use the same store id. An unknown
// store gives an empty image, and so does a name/value store, whose defaults sit with its values.
std::vector<uint8_t> FormDriver::DefaultImage(const IfrStore& store) const {
  for (const Store& st : Stores_)
    if (st.Ifr.Id == store.Id && st.Ifr.Guid == store.Guid && st.Ifr.Name == store.Name) return st.Defaults;
  return {};
}

// Overwrites whatever the variables hold. It stops at the first failure, and the stores written
// before it keep their defaults.
EFI_STATUS FormDriver::WriteDefaults() {
  EFI_RUNTIME_SERVICES* rt = Core_.RuntimeServices();
  for (Store& st : Stores_) {
    if (st.Live) continue;
    if (st.Ifr.Kind != StoreKind::NameValue) {
      // WriteBlock takes a writable buffer, so it gets a copy and the default image stays out of
      // its reach.
      std::vector<uint8_t> block = st.Defaults;
      EFI_STATUS s = WriteBlock(st, block);
      if (EFI_ERROR(s)) return s;
      continue;
    }
    for (NamedValue& v : st.Values) {
      EFI_STATUS s = rt->SetVariable((CHAR16*)v.Name.c_str(), &st.Ifr.Guid, kStoreAttributes, v.Width, v.Default.data());
      if (EFI_ERROR(s)) return s;
    }
  }
  return EFI_SUCCESS;
}

// ---- Storage ----------------------------------------------------------------

EFI_STATUS FormDriver::ReadBlock(const Store& st, std::vector<uint8_t>* block) {
  if (st.Live) {
    *block = MonitorReadings(Core_.GetClock().NowNs());
    // Cut or zero-filled to the size the forms declare, so offsets in a request mean the same as
    // for a stored block.
    block->resize(st.Ifr.Size, 0);
    return EFI_SUCCESS;
  }
  // The buffer keeps its full size even when the variable is shorter, so the missing tail reads as
  // zeros.
  std::vector<uint8_t> data(st.Ifr.Size, 0);
  UINTN size = data.size();
  UINT32 attr = 0;
  EFI_STATUS s = Core_.RuntimeServices()->GetVariable((CHAR16*)st.Name.c_str(), (EFI_GUID*)&st.Ifr.Guid, &attr, &size,
                                                      data.data());
  // A buffer store that was never written reads as its defaults. For an EFI variable store the
  // missing variable is reported to the caller instead.
  if (s == EFI_NOT_FOUND && st.Ifr.Kind == StoreKind::Buffer) {
    *block = st.Defaults;
    return EFI_SUCCESS;
  }
  if (s == EFI_BUFFER_TOO_SMALL) return EFI_DEVICE_ERROR;  // bigger than the forms say
  if (EFI_ERROR(s)) return s;
  *block = std::move(data);
  return EFI_SUCCESS;
}

EFI_STATUS FormDriver::WriteBlock(const Store& st, std::vector<uint8_t>& block) {
  // An EFI variable store carries its own attributes in the forms; other kinds use the fixed set.
  UINT32 attr = st.Ifr.Kind == StoreKind::Efi ? st.Ifr.Attributes : kStoreAttributes;
  return Core_.RuntimeServices()->SetVariable((CHAR16*)st.Name.c_str(), (EFI_GUID*)&st.Ifr.Guid, attr, block.size(),
                                              block.data());
}

EFI_STATUS FormDriver::ReadNamed(const Store& st, const NamedValue& v, std::vector<uint8_t>* value) {
  std::vector<uint8_t> data(v.Width, 0);
  UINTN size = data.size();
  EFI_STATUS s = Core_.RuntimeServices()->GetVariable((CHAR16*)v.Name.c_str(), (EFI_GUID*)&st.Ifr.Guid, nullptr,
                                                      &size, data.data());
  // A value without a variable reads as its default, so extraction works before WriteDefaults has
  // run. Other failures, including a variable wider than the question, become a device error.
  if (s == EFI_NOT_FOUND) {
    *value = v.Default;
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(s)) return EFI_DEVICE_ERROR;
  *value = std::move(data);
  return EFI_SUCCESS;
}

// ---- ExtractConfig ----------------------------------------------------------

EFI_STATUS EFIAPI FormDriver::ExtractConfigEntry(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This, CONST EFI_STRING Request,
                                                 EFI_STRING* Progress, EFI_STRING* Results) {
  CurrentCore().Tick();
  if (!This || !Progress || !Results) return EFI_INVALID_PARAMETER;
  // Valid only for the pointer Start installed, which is the start of an Instance.
  FormDriver* self = ((const Instance*)This)->Self;
  return self->Extract(Request, Progress, Results);
}

EFI_STATUS FormDriver::Extract(const CHAR16* request, EFI_STRING* progress, EFI_STRING* results) {
  std::u16string out;
  EFI_STATUS s = EFI_SUCCESS;
  size_t at = 0;
  std::u16string req;
  if (!request) {
    // Everything: a full request of each store, with its defaults.
    for (const Store& st : Stores_) {
      std::u16string one = ConfigHdrText(st.Ifr.Guid, st.Name, Path_), part;
      // The request is a bare header, so ExtractOne expands it to the whole store.
      s = ExtractOne(one, 0, one.size(), true, &part, &at);
      if (EFI_ERROR(s)) break;
      out += (out.empty() ? u"" : u"&") + part;
    }
    *progress = nullptr;
  } else if (!ReadString(request, &req)) {
    s = EFI_INVALID_PARAMETER;
    *progress = (EFI_STRING)request;
  } else {
    auto configs = SplitConfigs(req);
    if (configs.empty()) s = EFI_INVALID_PARAMETER;
    for (const auto& c : configs) {
      std::u16string part;
      bool full = false;
      ConfigHdr h;
      size_t bad = 0;
      // Defaults are added only when nothing follows the PATH value. A parse failure is ignored
      // here because ExtractOne parses the header again and reports it with its position.
      if (ParseConfigHdr(req, c.first, c.second, &h, &bad)) full = h.End == c.second;
      s = ExtractOne(req, c.first, c.second, full, &part, &at);
      // One failing configuration fails the whole call: the text gathered so far is dropped and
      // *results is not set.
      if (EFI_ERROR(s)) break;
      out += (out.empty() ? u"" : u"&") + part;
    }
    *progress = (EFI_STRING)request + (EFI_ERROR(s) ? at : req.size());
  }
  Record("extract", req.size(), s);
  if (EFI_ERROR(s)) return s;
  *results = PoolCopy(out);
  return *results ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// On a malformed header *at is where parsing stopped; on a header that matches nothing it is the
// start of the configuration. The first matching store wins.
EFI_STATUS FormDriver::FindTarget(const std::u16string& s, size_t begin, size_t end, Store** store, size_t* bodyAt,
                                  size_t* at) {
  ConfigHdr h;
  if (!ParseConfigHdr(s, begin, end, &h, at)) return EFI_INVALID_PARAMETER;
  *at = begin;
  if (h.Path != Path_) return EFI_NOT_FOUND;
  for (Store& st : Stores_) {
    if (!(st.Ifr.Guid == h.Guid)) continue;
    // A name/value store is matched by GUID alone, so the NAME in the request is not checked for
    // it.
    if (st.Ifr.Kind != StoreKind::NameValue && st.Name != h.Name) continue;
    *store = &st;
    *bodyAt = h.End;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FormDriver::ExtractOne(const std::u16string& s, size_t begin, size_t end, bool withDefaults,
                                  std::u16string* out, size_t* at) {
  Store* st = nullptr;
  size_t bodyAt = 0;
  EFI_STATUS r = FindTarget(s, begin, end, &st, &bodyAt, at);
  if (EFI_ERROR(r)) return r;
  if (st->Ifr.Kind == StoreKind::NameValue) return ExtractNames(*st, s, begin, bodyAt, end, out, at);
  // The routing protocol sees just this configuration, so the position it reports counts from 0
  // and begin is added back below.
  std::u16string request = s.substr(begin, end - begin);
  // A bare header asks for the whole block: for a store of 300 bytes this appends
  // "&OFFSET=0&WIDTH=12c".
  if (bodyAt == end) request += u"&OFFSET=0&WIDTH=" + HexNumber(st->Ifr.Size);
  // Live readings have no meaningful defaults, so no alternative response is added for them.
  r = ExtractBlock(*st, request, withDefaults && !st->Live, out, at);
  *at += begin;
  return r;
}

EFI_STATUS FormDriver::ExtractBlock(Store& st, const std::u16string& request, bool withDefaults,
                                    std::u16string* out, size_t* at) {
  std::vector<uint8_t> block;
  *at = 0;
  EFI_STATUS r = ReadBlock(st, &block);
  if (EFI_ERROR(r)) return r;
  r = BlockToConfig(request, block, out, at);
  if (EFI_ERROR(r) || !withDefaults) return r;
  // The defaults as <AltResp>: the same request over the default image,
  // ALTCFG=0000 (the standard default store) after its header.
  std::u16string alt;
  size_t ignored = 0;
  // The current values are already in *out, so trouble with the defaults only leaves the
  // alternative part off.
  if (EFI_ERROR(BlockToConfig(request, st.Defaults, &alt, &ignored))) return EFI_SUCCESS;
  ConfigHdr h;
  if (!ParseConfigHdr(alt, 0, alt.size(), &h, &ignored)) return EFI_SUCCESS;
  // ParseConfigHdr is used to find the end of the header, so the text becomes GUID, NAME, PATH,
  // ALTCFG and then the block elements.
  alt.insert(h.End, u"&ALTCFG=0000");
  *out += u"&" + alt;
  return EFI_SUCCESS;
}

EFI_STATUS FormDriver::BlockToConfig(const std::u16string& request, const std::vector<uint8_t>& block,
                                     std::u16string* out, size_t* at) {
  EFI_STRING config = nullptr, progress = nullptr;
  EFI_STATUS r = Routing_->BlockToConfig(Routing_, (EFI_STRING)request.c_str(), block.data(), block.size(), &config,
                                         &progress);
  if (EFI_ERROR(r)) {
    // Turns the progress pointer into an index into request. Anything outside the string falls
    // back to 0, so callers can add their own offset to it.
    size_t p = progress ? (size_t)(progress - (const CHAR16*)request.c_str()) : 0;
    *at = p <= request.size() ? p : 0;
    return r == EFI_DEVICE_ERROR ? EFI_INVALID_PARAMETER : r;
  }
  std::u16string text;
  bool ok = config && ReadString(config, &text);
  // The text has been copied by now, so the pool buffer is released whether or not it was
  // terminated.
  if (config) Core_.BootServices()->FreePool(config);
  if (!ok) return EFI_DEVICE_ERROR;
  *out = std::move(text);
  return EFI_SUCCESS;
}

EFI_STATUS FormDriver::ExtractNames(Store& st, const std::u16string& s, size_t hdrBegin, size_t bodyAt, size_t end,
                                    std::u16string* out, size_t* at) {
  std::vector<std::u16string> names;
  if (!ParseNameRequest(s, bodyAt, end, &names, at)) return EFI_INVALID_PARAMETER;
  if (names.empty())
    for (const NamedValue& v : st.Values) names.push_back(v.Name);
  // The response repeats the header exactly as the caller wrote it.
  std::u16string text = s.substr(hdrBegin, bodyAt - hdrBegin);
  // Follows the '&' before each requested name: for "&Ab&C" the second name is reported at offset
  // 3 of the body.
  size_t pos = bodyAt;
  for (const std::u16string& name : names) {
    const NamedValue* found = nullptr;
    for (const NamedValue& v : st.Values)
      if (v.Name == name) found = &v;
    *at = pos;
    if (!found) return EFI_NOT_FOUND;
    std::vector<uint8_t> value;
    EFI_STATUS r = ReadNamed(st, *found, &value);
    if (EFI_ERROR(r)) return r;
    text += u"&" + name + u"=" + ValueHex(value.data(), value.size());
    pos += 1 + name.size();
  }
  *out = std::move(text);
  return EFI_SUCCESS;
}

// ---- RouteConfig ------------------------------------------------------------

EFI_STATUS EFIAPI FormDriver::RouteConfigEntry(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This,
                                               CONST EFI_STRING Configuration, EFI_STRING* Progress) {
  CurrentCore().Tick();
  if (!This || !Configuration || !Progress) return EFI_INVALID_PARAMETER;
  return ((const Instance*)This)->Self->Route(Configuration, Progress);
}

EFI_STATUS FormDriver::Route(const CHAR16* config, EFI_STRING* progress) {
  std::u16string s;
  // Stays in force when the string has no terminator or does not start with "GUID=", and progress
  // then points at its start.
  EFI_STATUS r = EFI_INVALID_PARAMETER;
  size_t at = 0;
  if (ReadString(config, &s)) {
    auto configs = SplitConfigs(s);
    for (const auto& c : configs) {
      // Configurations are applied one by one, so those before a failing one stay written.
      r = RouteOne(s, c.first, c.second, &at);
      if (EFI_ERROR(r)) break;
    }
    if (!EFI_ERROR(r)) at = s.size();
  }
  *progress = (EFI_STRING)config + at;
  Record("route", s.size(), r);
  return r;
}

EFI_STATUS FormDriver::RouteOne(const std::u16string& s, size_t begin, size_t end, size_t* at) {
  Store* st = nullptr;
  size_t bodyAt = 0;
  EFI_STATUS r = FindTarget(s, begin, end, &st, &bodyAt, at);
  if (EFI_ERROR(r)) return r;
  if (st->Live) return EFI_NOT_FOUND;  // readings are not written
  if (st->Ifr.Kind == StoreKind::NameValue) return RouteNames(*st, s, bodyAt, end, at);
  std::vector<uint8_t> block;
  // Elements may cover only part of the block, so the current contents are read first and the
  // bytes not mentioned keep their values.
  r = ReadBlock(*st, &block);
  if (EFI_ERROR(r)) return r;
  std::u16string resp = s.substr(begin, end - begin);
  UINTN size = block.size();
  EFI_STRING progress = nullptr;
  r = Routing_->ConfigToBlock(Routing_, (EFI_STRING)resp.c_str(), block.data(), &size, &progress);
  if (EFI_ERROR(r)) {
    size_t p = progress ? (size_t)(progress - (const CHAR16*)resp.c_str()) : 0;
    *at = begin + (p <= resp.size() ? p : 0);
    // Every conversion failure is reported as a bad parameter, and nothing has been written at
    // this point.
    return EFI_INVALID_PARAMETER;
  }
  return WriteBlock(*st, block);
}

// All names are checked before any value is written.
EFI_STATUS FormDriver::RouteNames(Store& st, const std::u16string& s, size_t bodyAt, size_t end, size_t* at) {
  std::vector<NameValue> pairs;
  // A body that is empty or just "&" gives no pairs, and the call then succeeds without writing.
  if (!ParseNameValues(s, bodyAt, end, &pairs, at)) return EFI_INVALID_PARAMETER;
  std::vector<std::pair<const NamedValue*, std::vector<uint8_t>>> writes;
  for (const NameValue& p : pairs) {
    const NamedValue* found = nullptr;
    for (const NamedValue& v : st.Values)
      if (v.Name == p.Name) found = &v;
    *at = p.At;
    if (!found) return EFI_NOT_FOUND;
    std::vector<uint8_t> value;
    // Short values are zero-extended but long ones refused: a width of 1 takes "f" or "0f", not
    // "100".
    if (!HexValue(p.Hex, found->Width, &value)) return EFI_INVALID_PARAMETER;
    // Keeps a pointer into st.Values, which holds because that list is not changed here.
    writes.push_back({found, value});
  }
  // Writes follow the order of the string, so a name given twice ends with its last value.
  for (auto& w : writes) {
    EFI_STATUS r = Core_.RuntimeServices()->SetVariable((CHAR16*)w.first->Name.c_str(), &st.Ifr.Guid,
                                                        kStoreAttributes, w.second.size(), w.second.data());
    if (EFI_ERROR(r)) return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// ---- Callback ---------------------------------------------------------------

EFI_STATUS EFIAPI FormDriver::CallbackEntry(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This, EFI_BROWSER_ACTION Action,
                                            EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE* Value,
                                            EFI_BROWSER_ACTION_REQUEST* ActionRequest) {
  CurrentCore().Tick();
  if (!This) return EFI_INVALID_PARAMETER;
  return ((const Instance*)This)->Self->Callback(Action, QuestionId, Type, Value, ActionRequest);
}

bool FormDriver::IsCallbackQuestion(EFI_QUESTION_ID id) const {
  for (const IfrFormset& set : Sets_)
    for (const IfrQuestion& q : set.Questions)
      if (q.QuestionId == id && q.OpCode != EFI_IFR_REF_OP &&
          ((q.Flags & kFlagCallback) || q.OpCode == EFI_IFR_ACTION_OP))
        return true;
  return false;
}

EFI_STATUS FormDriver::Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID id, UINT8 type,
                                const EFI_IFR_TYPE_VALUE* value, EFI_BROWSER_ACTION_REQUEST* request) {
  RunCallbackRequests();
  CallbackCall call;
  call.Driver = List_.Name;
  call.Action = action;
  call.QuestionId = id;
  call.Type = type;
  // Without a value the recorded call keeps the default contents of its Value field.
  if (value) call.Value = *value;
  // Both tests must pass: an action above SUBMITTED is unsupported even for a callback question.
  bool handled = action <= EFI_BROWSER_ACTION_SUBMITTED && IsCallbackQuestion(id);
  call.Status = handled ? EFI_SUCCESS : EFI_UNSUPPORTED;
  if (handled) {
    // The reply is looked up by question id alone in the shared table, and an id without an entry
    // asks the browser for nothing. The caller may leave request null.
    auto it = Shared_->Requests.find(id);
    call.Request = it == Shared_->Requests.end() ? EFI_BROWSER_ACTION_REQUEST_NONE : it->second;
    if (request) *request = call.Request;
  }
  // Refused calls are logged too, with their unsupported status.
  Shared_->Calls.push_back(call);
  Core_.GetRecorder().Event("config_access", {{"driver", List_.Name}, {"op", "callback"},
                                              {"action", (uint64_t)action}, {"question", (uint64_t)id},
                                              {"status", (uint64_t)call.Status}});
  return call.Status;
}

// ---- Helpers ----------------------------------------------------------------

CHAR16* FormDriver::PoolCopy(const std::u16string& s) {
  void* p = nullptr;
  // One extra character for the terminator, which c_str() supplies to the copy: "AB" takes 6
  // bytes.
  size_t bytes = (s.size() + 1) * sizeof(CHAR16);
  if (Core_.BootServices()->AllocatePool(EfiBootServicesData, bytes, &p) != EFI_SUCCESS) return nullptr;
  memcpy(p, s.c_str(), bytes);
  return (CHAR16*)p;
}

// Notes the length in characters, not the text. The length is 0 for a null request and for a
// string ReadString refused.
void FormDriver::Record(const char* op, size_t length, EFI_STATUS status) {
  Core_.GetRecorder().Event("config_access", {{"driver", List_.Name}, {"op", op}, {"length", (uint64_t)length},
                                              {"status", (uint64_t)status}});
}

}  // namespace emu::forms
