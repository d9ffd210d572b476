// Test world of the question code: IFR opcode streams built at run time,
// page, control and variable tables over them, a test driver with a device
// path, a Config Access protocol (stores, configuration strings, recorded
// callbacks) and a published package list, and the engine globals the
// question code reads, reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/hii/hii_test_util.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/forms/testing/setup_session_reset.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/ifr_expression_stack.h"
#include "engine/forms/pending_engine_links.h"
#include "engine/forms/pending_expression_links.h"
#include "engine/forms/callback_context.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/question_value.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "uefi/hii/hii_package.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_access.h"

namespace qtest {

using Bytes = std::vector<uint8_t>;
namespace ht = emu::hii::test;

constexpr EFI_GUID kStoreGuid = {0x6D0A1E52, 0x3F47, 0x4B1C, {0x8E, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
constexpr EFI_GUID kListGuid = {0x1B2C3D4E, 0x5F60, 0x4172, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF0}};
constexpr EFI_GUID kPathGuid = {0x2468ACE0, 0x1357, 0x4BDF, {0x90, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}};

// Variable indices of the world.
constexpr UINT32 kVarBuffer = 16;    // buffer store "Buf", 16 bytes, routed
constexpr UINT32 kVarNameValue = 17;  // name/value "NvName", 4 bytes
// The two name/value stores differ in how DriverExtract writes them: up to 8 bytes travel as one
// hexadecimal number, while these 12 bytes go out as six groups of four digits.
constexpr UINT32 kVarNameWide = 18;   // name/value "NvWide", 12 bytes
constexpr UINT32 kVarEfi = 19;        // EFI varstore "Efi", 32 bytes, direct
// Indices 0 to 15 are fillers that BuildVariables names DummyA to DummyP, so the four real stores
// sit at 16 to 19. A new store must raise this count, because the table and both value caches are
// sized by it.
constexpr UINTN kVariableCount = 20;
// A question opcode names its store by one of these ids, while a ControlDef uses the variable
// index above. BuildVariables ties the two together through VarStoreId, so both must change
// together.
constexpr UINT16 kVarStoreBuffer = 1, kVarStoreNameValue = 2, kVarStoreNameWide = 3, kVarStoreEfi = 4;

inline Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// The lowest byte comes first, so LeN(0x1234, 2) gives 34 12. n may be at most 8, since a shift by
// 64 bits or more is undefined.
inline Bytes LeN(uint64_t v, size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; i++) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}
// Bytes is an alias of a standard vector, so argument-dependent lookup does not search this
// namespace for the operator. Code outside qtest needs a using declaration to write a + b.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An opcode stream; offsets into it name opcodes.
struct Ifr {
  Bytes B;
  // The second byte holds the whole opcode length, header included, in its low seven bits and the
  // scope flag in bit 7. A scoped Check with its 2-byte body therefore gets 0x84, and a body may
  // have at most 125 bytes before the length runs into the flag. The returned offset is what
  // ControlDef takes as Opcode or Condition.
  size_t Op(uint8_t code, const Bytes& body = {}, bool scope = false) {
    size_t at = B.size();
    B.push_back(code);
    B.push_back(uint8_t((2 + body.size()) | (scope ? 0x80 : 0)));
    B.insert(B.end(), body.begin(), body.end());
    return at;
  }
  size_t End() { return Op(EFI_IFR_END_OP); }
  size_t True() { return Op(EFI_IFR_TRUE_OP); }
  size_t False() { return Op(EFI_IFR_FALSE_OP); }
  size_t EqIdVal(uint16_t q, uint16_t v) { return Op(EFI_IFR_EQ_ID_VAL_OP, Le16(q) + Le16(v)); }
  // Cond and Check open a scope, so the caller must add the expression and a matching End, or the
  // scope swallows the opcodes that follow.
  size_t Cond(uint8_t code) { return Op(code, {}, true); }
  size_t Check(uint8_t code, uint16_t error) { return Op(code, Le16(error), true); }
  // The help string id is always the prompt id plus one, and the header comes to 11 bytes.
  static Bytes QHdr(uint16_t prompt, uint16_t qid, uint16_t store, uint16_t info, uint8_t flags) {
    return Le16(prompt) + Le16(prompt + 1) + Le16(qid) + Le16(store) + Le16(info) + Bytes{flags};
  }
  // NUMERIC or ONE_OF of 1 << sizeBits bytes.
  size_t Number(uint8_t code, uint16_t qid, uint16_t store, uint16_t info, uint8_t flags, uint8_t sizeBits,
                uint64_t min, uint64_t max, uint64_t step, bool scope) {
    // sizeBits is both the shift count here and the flags byte of the opcode, so it must be 0 to 3
    // for 1, 2, 4 or 8 bytes. With 1 the body is 11 + 1 + 3 * 2 = 18 bytes and the opcode 20.
    size_t n = size_t(1) << sizeBits;
    return Op(code, QHdr(0x10, qid, store, info, flags) + Bytes{sizeBits} + LeN(min, n) + LeN(max, n) + LeN(step, n),
              scope);
  }
  size_t Option(uint16_t prompt, uint8_t type, uint64_t value) {
    // The value takes just the width of its type, and the zero before the type is the option's
    // flags byte, so no option built here is marked as a default.
    return Op(EFI_IFR_ONE_OF_OPTION_OP, Le16(prompt) + Bytes{0, type} + LeN(value, EfiIfrTypeValueSize(type)));
  }
};

// A control of a page: opcode and condition as offsets into the stream
// (npos: none).
constexpr size_t kNone = size_t(-1);
// BuildPages turns each definition into one packed control record. The offsets become addresses
// inside the package, so they must come from the same Ifr that is passed to Build.
struct ControlDef {
  ControlType Type = ControlType::Numeric;
  size_t Opcode = kNone;
  size_t Condition = kNone;
  UINT32 Variable = kVarEfi;
  UINT16 QuestionId = 0;
  UINT32 Flags = 0;
  // The width is taken from Std alone and that many bytes are then copied from Mfg as well, so a
  // shorter Mfg would be read past its end. Both stay empty for a control without a value.
  Bytes Mfg, Std;  // equal sizes: the width W
  // Each entry is stored as its 16-bit number followed by W bytes, so its value must be as long as
  // Std.
  std::vector<std::pair<uint16_t, Bytes>> Extra;
  bool NoDriver = false;
};

// The test driver: its stores, what reached it and how it answers.
struct CallRecord {
  EFI_BROWSER_ACTION Action;
  UINT16 QuestionId;
  UINT8 Type;
  Bytes Value;    // the 22-byte value area as passed
  Bytes Storage;  // the watched slice of the browser storage during the call
  // Both are copies of the engine's globals taken on entry to the callback, which lets a test
  // check the state the engine was in while it called the driver.
  bool InCallback, Running;
};
// The protocol functions find this object through gDriver and not through their This argument, so
// one driver is active at a time. The platform is given pointers to Access and to the bytes of
// Path, so neither may move or be replaced after InstallDriver.
struct TestDriver {
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access{};
  EFI_HANDLE Handle = nullptr;
  Bytes Path;
  Bytes BufferStore = Bytes(16, 0);
  std::map<std::u16string, Bytes> NameValues;
  std::vector<std::u16string> Requests, Configurations;
  std::u16string ResultOverride;  // non-empty: the ExtractConfig answer
  std::vector<CallRecord> Calls;
  UINT32 WatchVariable = kVarEfi;
  // A width of zero switches the capture off and leaves Storage empty in the call records.
  UINTN WatchOffset = 0, WatchWidth = 0;
  // When set, it runs after the call has been recorded, may change the value and the action
  // request, and its status becomes that of the callback. When empty, the callback succeeds.
  std::function<EFI_STATUS(const CallRecord&, EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*)> OnCallback;
};
// Set in SetUp and cleared in TearDown. The protocol functions use it without a null check, so
// they may run only between the two.
inline TestDriver* gDriver = nullptr;

// Turns a little-endian value into the digits of its number: the bytes 34 12 become "1234".
inline std::u16string HexLastFirst(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::u16string s;
  for (size_t i = b.size(); i-- > 0;) {
    s += char16_t(d[b[i] >> 4]);
    s += char16_t(d[b[i] & 15]);
  }
  return s;
}
// The reverse of HexLastFirst, reading from the last digit backwards. Missing high digits leave
// zero bytes and surplus ones are dropped: "5" in two bytes gives 05 00. The text must hold
// hexadecimal digits only, as nothing is checked.
inline Bytes ParseHexNumber(const std::u16string& s, size_t bytes) {
  Bytes out(bytes, 0);
  size_t n = 0;
  for (size_t i = s.size(); i-- > 0 && n < 2 * bytes; n++) {
    char16_t c = s[i];
    int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    out[n / 2] |= uint8_t(v << (4 * (n % 2)));
  }
  return out;
}
// Reads the digits after the first occurrence of key, so "&OFFSET=0004&WIDTH=0002" gives 4 for
// "&OFFSET=". A missing key gives all ones, while a key without digits gives 0.
inline uint64_t FieldNumber(const std::u16string& s, const std::u16string& key) {
  size_t at = s.find(key);
  if (at == std::u16string::npos) return ~0ull;
  std::string digits;
  for (size_t i = at + key.size(); i < s.size() && isxdigit(s[i]); i++) digits += char(s[i]);
  return std::stoull(digits.empty() ? "0" : digits, nullptr, 16);
}
inline std::u16string Field(const std::u16string& s, const std::u16string& key) {
  size_t at = s.find(key);
  if (at == std::u16string::npos) return u"";
  size_t from = at + key.size(), to = s.find(u'&', from);
  return s.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from);
}

// The text comes from the pool because the caller of ExtractConfig frees the result. The zeroed
// extra character is the terminator, as the copy leaves it out.
inline CHAR16* PoolText(const std::u16string& s) {
  CHAR16* p = static_cast<CHAR16*>(PoolAllocZeroed((s.size() + 1) * 2));
  memcpy(p, s.data(), s.size() * 2);
  return p;
}

inline EFI_STATUS EFIAPI DriverExtract(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const EFI_STRING Request,
                                       EFI_STRING* Progress, EFI_STRING* Results) {
  std::u16string req(Request);
  gDriver->Requests.push_back(req);
  *Progress = Request;
  // The override wins over both kinds of store, so a test can return any string, malformed ones
  // included. The request has been recorded by then.
  if (!gDriver->ResultOverride.empty()) {
    *Results = PoolText(gDriver->ResultOverride);
    return EFI_SUCCESS;
  }
  size_t off = req.find(u"&OFFSET=");
  if (off != std::u16string::npos) {
    // Only the first block of the request is read and its value is appended at the very end, so
    // the request should name one block. With offset 4, width 2 and the bytes 34 12 there, the
    // answer ends in "&VALUE=1234".
    uint64_t o = FieldNumber(req, u"&OFFSET="), w = FieldNumber(req, u"&WIDTH=");
    if (o + w > gDriver->BufferStore.size()) return EFI_INVALID_PARAMETER;
    Bytes slice(gDriver->BufferStore.begin() + o, gDriver->BufferStore.begin() + o + w);
    *Results = PoolText(req + u"&VALUE=" + HexLastFirst(slice));
    return EFI_SUCCESS;
  }
  // The name is whatever follows the last ampersand. Without one, npos + 1 wraps to 0 and the
  // whole request is taken as the name.
  size_t amp = req.rfind(u'&');
  std::u16string name = req.substr(amp + 1);
  auto it = gDriver->NameValues.find(name);
  if (it == gDriver->NameValues.end()) return EFI_NOT_FOUND;
  std::u16string value;
  if (it->second.size() <= 8) {
    value = HexLastFirst(it->second);
  } else {
    static const char* d = "0123456789abcdef";
    // Each 16-bit unit is written high digit first and the units keep their order, so 41 00 42 00
    // becomes "00410042" within a longer value. HexLastFirst would reverse the order of the units.
    for (size_t i = 0; i + 1 < it->second.size(); i += 2) {
      uint16_t c = uint16_t(it->second[i] | (it->second[i + 1] << 8));
      for (int k = 3; k >= 0; k--) value += char16_t(d[(c >> (4 * k)) & 15]);
    }
  }
  *Results = PoolText(req + u"=" + value);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI DriverRoute(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const EFI_STRING Configuration,
                                     EFI_STRING* Progress) {
  std::u16string c(Configuration);
  // Recorded before the range check, so a test also sees the configurations the driver refuses.
  gDriver->Configurations.push_back(c);
  *Progress = Configuration + c.size();
  // Only block configurations change a store. A name/value configuration is just recorded and
  // NameValues keeps its old content, so tests check those through Configurations.
  if (c.find(u"&OFFSET=") != std::u16string::npos) {
    uint64_t o = FieldNumber(c, u"&OFFSET="), w = FieldNumber(c, u"&WIDTH=");
    if (o + w > gDriver->BufferStore.size()) return EFI_INVALID_PARAMETER;
    Bytes v = ParseHexNumber(Field(c, u"&VALUE="), w);
    std::copy(v.begin(), v.end(), gDriver->BufferStore.begin() + o);
  }
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI DriverCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, EFI_BROWSER_ACTION Action,
                                        EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE* Value,
                                        EFI_BROWSER_ACTION_REQUEST* ActionRequest) {
  CallRecord r{Action, QuestionId, Type, Bytes(22, 0), {}, gInDriverCallback != FALSE, gCallbacksRunning != FALSE};
  // A null Value leaves the 22 zero bytes in the record.
  if (Value != nullptr) memcpy(r.Value.data(), Value, 22);
  if (gDriver->WatchWidth != 0) {
    r.Storage.assign(gDriver->WatchWidth, 0);
    ReadVariableSlice(gDriver->WatchVariable, gDriver->WatchOffset, gDriver->WatchWidth, r.Storage.data(), FALSE);
  }
  // The record is stored before the hook runs, so it keeps the value as passed even if the hook
  // changes it, and the hook can already find the current call at the end of Calls.
  gDriver->Calls.push_back(r);
  if (gDriver->OnCallback) return gDriver->OnCallback(r, Value, ActionRequest);
  return EFI_SUCCESS;
}

// The fixture: platform, driver, package list, tables and globals.
class QuestionWorld : public ::testing::Test {
 protected:
  // The order matters: the platform must exist before protocols are located or variables set, and
  // the globals are reset before the language list is filled, since the reset clears it.
  // PlatformLang is written before the cache is refreshed from it.
  void SetUp() override {
    Platform_ = std::make_unique<emu::DriverTestPlatform>();
    ResetGlobals();
    ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
    Bytes lang = {'e', 'n', '-', 'U', 'S', 0};
    ASSERT_EQ(Platform_->SetVariable(u"PlatformLang", gEfiGlobalVariableGuid,
                                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, lang),
              EFI_SUCCESS);
    RefreshPlatformLangCache();
    // The codes point at string literals with const cast away, so nothing may write to them or
    // free them.
    Language_.AsciiCode = const_cast<CHAR8*>("en-US");
    Language_.WideCode = const_cast<CHAR16*>(u"en-US");
    EngineLanguageList = &Language_;
    EngineLanguageCount = 1;
    Driver_ = TestDriver();
    gDriver = &Driver_;
    InstallDriver();
  }
  // Everything held in the pool is released while the platform still stands and before
  // ResetGlobals drops the pointers. The platform goes last.
  void TearDown() override {
    ReleaseRefreshEvents();
    ReleaseSavedOldValues();
    FreeVariableCaches();
    FreePoolAndClear(&gStoredLanguageCopy);
    SetupDataFree();
    gFormsets = nullptr;
    gFormsetCount = 0;
    // The evaluator's stacks live in this platform's pool.
    IfrStackFree(&gIfrOperandStack);
    IfrStackFree(&gIfrScopeStack);
    ResetGlobals();
    gDriver = nullptr;
    Platform_.reset();
  }
  // Runs before and after each test. It clears pointers without freeing what they point to, so
  // TearDown has to release those blocks first.
  static void ResetGlobals() {
    PostState = 0;
    AccessLevel = 0;
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    CallbackContextReset();
    ForgetSetupSessionState();
    gGuiCurrentPageId = 0;
    gSetupLeaveRequested = FALSE;
    gSetupDynamicUpdate = FALSE;
    gDynamicPendingHandle = nullptr;
    gResetOnExit = gChangesSaved = gValuesChanged = gInDriverCallback = gCallbacksRunning = FALSE;
    gCurrentPageIndex = 0;
    gDiscardedByDriver = FALSE;
    gOrderedListEntryCount = 0;
    gCurrentBrowserAction = 0;
    ClearPendingRefreshes();
    // A language copy an earlier test left lives in a pool that is gone.
    gStoredLanguageCopy = nullptr;
    gStoredLanguageCopySize = 0;
  }

  // The vendor node is 20 bytes long, a 4-byte header and the 16-byte GUID, and with the 4-byte
  // end node the path has 24. The handle is null on entry, which makes the install create a new
  // one and store it in Driver_.
  void InstallDriver() {
    // Hardware vendor node with kPathGuid, then the end node.
    Driver_.Path = Bytes{0x01, 0x04, 20, 0};
    const uint8_t* g = reinterpret_cast<const uint8_t*>(&kPathGuid);
    Driver_.Path.insert(Driver_.Path.end(), g, g + 16);
    Driver_.Path.insert(Driver_.Path.end(), {0x7F, 0xFF, 4, 0});
    Driver_.Access = {DriverExtract, DriverRoute, DriverCallback};
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Driver_.Handle, GuidPtr(gEfiDevicePathProtocolGuid),
                                                     Driver_.Path.data(), GuidPtr(gEfiHiiConfigAccessProtocolGuid),
                                                     &Driver_.Access, nullptr),
              EFI_SUCCESS);
  }

  // Publishes the stream as the driver's forms package with Strings (ids
  // from 1) in en-US, and builds the tables of Pages over it.
  void Build(const Ifr& ifr, const std::vector<std::vector<ControlDef>>& pages,
             const std::vector<std::u16string>& strings = {u"one"}) {
    // Package_ must keep its buffer until the test ends, because the formset record and the opcode
    // addresses in the control records point into it.
    Package_ = ht::Package(EFI_HII_PACKAGE_FORMS, ifr.B);
    Bytes list = ht::PackageListBytes(kListGuid, {Package_, ht::StringPackageBytes("en-US", ht::Ucs2Strings(strings))});
    List_ = list;
    EFI_HII_DATABASE_PROTOCOL* db = HiiDatabaseProtocol();
    // This comes before the tables are built because it fills Hii_, which the formset, variable,
    // page and control records all copy.
    ASSERT_EQ(db->NewPackageList(db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List_.data()), Driver_.Handle,
                                 &Hii_),
              EFI_SUCCESS);
    Formset_ = {};
    Formset_.FormsPackage = Package_.data();
    Formset_.HiiHandle = reinterpret_cast<UINTN>(Hii_);
    gFormsets = &Formset_;
    gFormsetCount = 1;
    BuildVariables();
    BuildPages(pages);
    FreeVariableCaches();  // also takes note of this platform's start
    // Allocated after the caches were freed above, with one zeroed entry per variable index.
    // Before Build there is no cache for SetCached to write to.
    gCurrentValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(kVariableCount * sizeof(VARIABLE_CACHE_ENTRY)));
    gCurrentValueCount = kVariableCount;
    gStdDefaultValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(kVariableCount * sizeof(VARIABLE_CACHE_ENTRY)));
    gStdDefaultValueCount = kVariableCount;
  }
  // Skips the 4-byte package header, so offset 0 is the first opcode of the stream.
  const UINT8* At(size_t offset) const { return Package_.data() + 4 + offset; }

  void BuildVariables() {
    // The block holds a count, one 32-bit offset per variable and then slots of 128 bytes. With 20
    // variables the first slot is at 4 + 80 = 84 and kVarBuffer's at 84 + 16 * 128 = 2132.
    Variables_.assign(4 + 4 * kVariableCount + 128 * kVariableCount, 0);
    uint32_t count = kVariableCount;
    memcpy(Variables_.data(), &count, 4);
    for (size_t i = 0; i < kVariableCount; i++) {
      uint32_t off = uint32_t(4 + 4 * kVariableCount + 128 * i);
      memcpy(Variables_.data() + 4 + 4 * i, &off, 4);
      VARIABLE_RECORD r{};
      r.VendorGuid = kStoreGuid;
      std::u16string name = u"Dummy" + std::u16string(1, char16_t('A' + i));
      UINT16 size = 0;
      UINT32 flags = VARIABLE_FLAG_NOT_STORED;
      UINT32 store = 0;
      if (i == kVarBuffer) name = u"Buf", size = 16, flags = 0, store = kVarStoreBuffer;
      if (i == kVarNameValue) name = u"NvName", size = 4, flags = VARIABLE_FLAG_NAME_VALUE, store = kVarStoreNameValue;
      if (i == kVarNameWide) name = u"NvWide", size = 12, flags = VARIABLE_FLAG_NAME_VALUE, store = kVarStoreNameWide;
      if (i == kVarEfi) name = u"Efi", size = 32, flags = VARIABLE_FLAG_EFI_VARSTORE, store = kVarStoreEfi;
      memcpy(r.Name, name.c_str(), (name.size() + 1) * 2);
      r.Size = size;
      r.Flags = flags;
      r.VarStoreId = store;
      r.Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
      r.HiiHandle = reinterpret_cast<UINTN>(Hii_);
      memcpy(Variables_.data() + off, &r, sizeof r);
    }
    // The global points into the vector, so Variables_ must not grow or be reassigned while the
    // table is in use.
    gSetupVariableTable = reinterpret_cast<SETUP_DATA_LIST*>(Variables_.data());
  }

  // Controls are laid out first and their offsets noted, because each page record lists the
  // offsets of its controls.
  void BuildPages(const std::vector<std::vector<ControlDef>>& pages) {
    Controls_.clear();
    std::vector<std::vector<uint32_t>> offsets(pages.size());
    for (size_t p = 0; p < pages.size(); p++) {
      for (const ControlDef& c : pages[p]) {
        offsets[p].push_back(uint32_t(Controls_.size()));
        size_t w = c.Std.size();
        Bytes rec(ControlRecordSize(w, c.Extra.size()), 0);
        CONTROL_RECORD h{};
        h.HiiHandle = c.NoDriver ? kControlHandleNoDriver : reinterpret_cast<UINTN>(Hii_);
        h.VariableIndex = c.Variable;
        h.QuestionId = c.QuestionId;
        h.ExtraDefaultCount = uint8_t(c.Extra.size());
        h.Type = uint16_t(c.Type);
        h.PageId = uint16_t(p + 1);
        h.Flags = c.Flags;
        h.Opcode = c.Opcode == kNone ? 0 : reinterpret_cast<UINTN>(At(c.Opcode));
        h.Condition = c.Condition == kNone ? 0 : reinterpret_cast<UINTN>(At(c.Condition));
        h.Width = h.WidthCopy = uint16_t(w);
        memcpy(rec.data(), &h, sizeof h);
        if (w) {
          // The values follow the 64-byte header as Mfg, Std and then the extra entries. With a
          // width of 2 and two extras, Mfg is at 64, Std at 66, the extras at 68 and 72, and the
          // record ends at 76.
          memcpy(rec.data() + 64, c.Mfg.data(), w);
          memcpy(rec.data() + 64 + w, c.Std.data(), w);
        }
        for (size_t e = 0; e < c.Extra.size(); e++) {
          uint8_t* at = rec.data() + 64 + 2 * w + e * (2 + w);
          memcpy(at, &c.Extra[e].first, 2);
          memcpy(at + 2, c.Extra[e].second.data(), w);
        }
        // Pads the record to its slot size so that the next control starts where the slot layout
        // expects it.
        rec.resize(ControlRecordSlot(rec.size()), 0);
        Controls_.insert(Controls_.end(), rec.begin(), rec.end());
      }
    }
    Controls_.push_back(0);  // never empty
    // Slot 0 is the root page, which has no handle and no controls here, so the first entry of
    // pages gets page id 1.
    size_t count = pages.size() + 1;
    Pages_.assign(4 + 4 * count, 0);
    uint32_t c32 = uint32_t(count);
    memcpy(Pages_.data(), &c32, 4);
    for (size_t p = 0; p < count; p++) {
      // Page records differ in length, so each offset is the size of the block so far. With two
      // pages there are three slots, the list takes 4 + 12 = 16 bytes, and the root record starts
      // at 16.
      uint32_t off = uint32_t(Pages_.size());
      memcpy(Pages_.data() + 4 + 4 * p, &off, 4);
      size_t n = p == 0 ? 0 : offsets[p - 1].size();
      Bytes rec(PageRecordSize(n), 0);
      PAGE_RECORD h{};
      h.HiiHandle = p == 0 ? 0 : reinterpret_cast<UINTN>(Hii_);
      h.PageId = uint16_t(p);
      h.ControlCount = uint32_t(n);
      memcpy(rec.data(), &h, kPageRecordHeaderSize);
      // These offsets count from the start of Controls_, whereas the page offsets in the list
      // count from the start of Pages_.
      for (size_t i = 0; i < n; i++) memcpy(rec.data() + 32 + 4 * i, &offsets[p - 1][i], 4);
      Pages_.insert(Pages_.end(), rec.begin(), rec.end());
    }
    // Set only after the last insertion, since a growing vector may move its buffer. Table and
    // page blob share one address because the page offsets count from the list itself.
    gSetupPageTable = reinterpret_cast<SETUP_DATA_LIST*>(Pages_.data());
    gSetupPageBlob = Pages_.data();
    gSetupControlBlob = Controls_.data();
  }

  // Control Index of page Page (1-based pages).
  CONTROL_RECORD* Control(UINTN page, UINTN index) {
    CONTROL_RECORD* c = nullptr;
    // A failed lookup is reported but does not stop the test, so the caller may get a null
    // control.
    EXPECT_EQ(GetPageControl(page, index, &c), EFI_SUCCESS);
    return c;
  }
  void SetCached(UINTN index, UINTN offset, const Bytes& b) {
    // TRUE selects writing. The same function also reads into its buffer, which is why the
    // constant bytes need the cast.
    ASSERT_EQ(AccessVariableSlice(TRUE, gCurrentValues, index, offset, b.size(), const_cast<uint8_t*>(b.data())),
              EFI_SUCCESS);
  }
  Bytes Slice(UINTN index, UINTN offset, UINTN width) {
    Bytes b(width, 0);
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value.
    EXPECT_EQ(ReadVariableSlice(index, offset, width, b.data(), FALSE), EFI_SUCCESS);
    return b;
  }
  std::u16string Text(EFI_STRING_ID id) {
    CHAR16* t = HiiFetchString(Hii_, id, nullptr);
    // The marker lets a test tell a string that could not be fetched from one that is empty.
    if (t == nullptr) return u"<none>";
    std::u16string s(t);
    PoolFree(t);
    return s;
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform_;
  TestDriver Driver_;
  LANGUAGE_ENTRY Language_{};
  EFI_HII_HANDLE Hii_ = nullptr;
  FORMSET_RECORD Formset_{};
  // These own the memory behind the formset record and the global table pointers, so they have to
  // live as long as engine code may read the tables.
  Bytes Package_, List_, Variables_, Controls_, Pages_;
};

}  // namespace qtest
