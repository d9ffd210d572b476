// The engine's loader on the host, the dump of its tables and their
// description as pre-parsed database pages (see engine_tables.h).
#include "hosttools/setupdb/engine_tables.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "emu/forms/form_drivers.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_cache.h"
#include "uefi/hii/hii_package.h"

namespace setupdb {

// Runs the engine's formset loader inside the tool's process and turns the tables it leaves behind
// into text or into a Description. The session builds a platform, then Load starts the form
// drivers and fills the engine's globals. DumpEngineTables and DescribeLoadedTables take no
// session argument: they read those globals, so they belong after a successful Load and before the
// session is destroyed. Both replace raw addresses and handles by positions relative to a formset,
// since the raw values mean nothing outside this process. The destructor empties the globals again
// so that a later session can start.
struct EngineSession::State {
  std::unique_ptr<emu::DriverTestPlatform> Platform;
  std::unique_ptr<emu::FormDrivers> Drivers;
};

EngineSession::EngineSession() : State_(std::make_unique<State>()) {
  emu::DriverTestOptions opt;
  opt.Consoles = false;
  State_->Platform = std::make_unique<emu::DriverTestPlatform>(opt);
  // The language of the board at its first power-on: the parse reads
  // strings in it (the value names of a name/value store are strings).
  const char language[] = "en-US";
  // Attributes 6 are boot-service plus runtime access, without the non-volatile bit. The value is
  // 6 bytes long: five letters and the terminating NUL that sizeof counts.
  State_->Platform->SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 6,
                                std::vector<uint8_t>(language, language + sizeof language));
  // The refresh has to follow SetVariable, or the cache would not reflect the language just set.
  RefreshPlatformLangCache();
}

EngineSession::~EngineSession() {
  // The engine's globals are released while the platform still exists. The drivers go next,
  // because they were built on the platform's core, and the platform goes last.
  SetupTablesRelease();
  FreeVariableCaches();
  SetupDataFree();
  ReleasePlatformLangCached();
  State_->Drivers.reset();
  State_->Platform.reset();
}

bool EngineSession::Load(const std::vector<uint8_t>& database, const std::vector<std::string>& formPackageLists,
                         std::string* error) {
  std::vector<emu::FormPackageList> lists;
  // The list files are read before any driver is created, so an unreadable file ends the load with
  // no drivers and no database in place.
  if (!emu::FormDrivers::LoadFiles(formPackageLists, &lists, error)) return false;
  State_->Drivers = std::make_unique<emu::FormDrivers>(State_->Platform->core(), std::move(lists));
  // The engine is handed a pool buffer, not the caller's vector. An empty database still asks for
  // one byte, so a null result means that the allocation failed and not that nothing was
  // requested.
  UINT8* copy = static_cast<UINT8*>(PoolAlloc(database.empty() ? 1 : database.size()));
  if (copy == nullptr) {
    *error = "no pool for the database";
    return false;
  }
  if (!database.empty()) memcpy(copy, database.data(), database.size());
  EFI_STATUS st = SetupDataLoadFromBuffer(copy, database.size());
  // An EFI error has the top bit set. The mask keeps the low byte for the message, so
  // 0x8000000000000003 is shown as 3.
  if (EFI_ERROR(st)) {
    *error = "the engine refuses the database (status " + std::to_string(st & 0xFF) + ")";
    return false;
  }
  // Binding comes after the database is in memory and before the formset loader runs. The returned
  // buffer is not needed here and goes straight back to the pool.
  PoolFree(SetupDataBindTables());
  st = SetupDataLoad();
  if (EFI_ERROR(st)) {
    *error = "the formset loader failed (status " + std::to_string(st & 0xFF) + ")";
    return false;
  }
  return true;
}

uint64_t EngineSession::ParsedFormsets() const { return gDynamicPageCount; }

namespace {

// The header is copied out because a package may start at an address that is not aligned for it.
// The length includes the header itself.
uint32_t PackageLengthOf(const UINT8* package) {
  EFI_HII_PACKAGE_HEADER h;
  memcpy(&h, package, sizeof h);
  return h.Length;
}

// Where an address of a control lies: a formset's package, the root
// formset's buffer, or elsewhere.
struct Place {
  int Formset = -1;  // index in gFormsets; -1: not in a package
  // Meaningful only when Known is true; otherwise it stays 0, which is also a valid offset.
  uint64_t Offset = 0;
  bool Known = false;
};

// Searches the formsets in index order and returns the first whose memory holds the address. The
// range is half open: with a base of 0x1000 and a size of 0x40, 0x103F is inside at offset 0x3F
// and 0x1040 is not.
Place Locate(uint64_t address) {
  Place p;
  if (address == 0) return p;
  for (UINTN f = 0; f < gFormsetCount; f++) {
    const UINT8* base = gFormsets[f].FormsPackage;
    if (base == nullptr) continue;
    // The last entry of gFormsets is the root formset. Its extent comes from gRootFormsetSize,
    // while the other entries state their length in their package header.
    uint64_t size = f + 1 == gFormsetCount ? gRootFormsetSize : PackageLengthOf(base);
    uint64_t start = reinterpret_cast<uint64_t>(base);
    if (address >= start && address < start + size) {
      p.Formset = static_cast<int>(f);
      p.Offset = address - start;
      p.Known = true;
      return p;
    }
  }
  return p;
}

int FormsetOfHandle(uint64_t handle) {
  // The bound leaves out the last entry, the root formset, so a handle is never resolved to it.
  // With gFormsetCount at 0 or 1 the loop does not run and the result is -1.
  for (UINTN f = 0; f + 1 < gFormsetCount; f++)
    if (gFormsets[f].HiiHandle == handle) return static_cast<int>(f);
  return -1;
}

std::string Hex(uint64_t v) {
  // The longest text is 0x, 16 digits and the NUL, 19 characters in all.
  char b[24];
  snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

std::string HandleText(uint64_t handle) {
  // The three special values are tested before the lookup, so they keep their own words even if a
  // formset record carried the same number.
  if (handle == 0) return "none";
  if (handle == 0xFFFF) return "removed";
  if (handle == ~0ull) return "no-driver";
  int f = FormsetOfHandle(handle);
  return f < 0 ? "unknown" : "formset" + std::to_string(f);
}

// An address as formset and offset, with the opcode's bytes.
std::string AddressText(uint64_t address) {
  if (address == 0) return "0";
  Place p = Locate(address);
  if (!p.Known) return "outside";
  const uint8_t* op = reinterpret_cast<const uint8_t*>(address);
  // The second byte of an IFR opcode holds the length in its low 7 bits and the scope flag in the
  // top bit. A byte of 0x8E therefore means 14 bytes with a scope opened.
  size_t length = op[1] & 0x7F;
  std::string where = p.Formset + 1 == static_cast<int>(gFormsetCount) ? "root" : "formset" + std::to_string(p.Formset);
  // A stated length of 0 or 1 still prints two bytes, the opcode and its length byte, so the odd
  // header shows in the dump.
  return where + "+" + Hex(p.Offset) + "[" + HexBytes(op, length < 2 ? 2 : length) + "]";
}

std::string Name16(const CHAR16* name, size_t max) {
  std::string s;
  // Stops at the NUL or after max characters, so a name that fills its field needs no terminator.
  // Characters outside ASCII become a question mark.
  for (size_t i = 0; i < max && name[i] != 0; i++) s += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
  return s;
}

const CONTROL_RECORD* ControlAt(const PAGE_RECORD* page, UINTN i) {
  // The page gives an offset into the shared control blob. A spacer has offset 0 and so yields the
  // blob's first record.
  return reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(page, i));
}

std::string ControlText(const CONTROL_RECORD* c) {
  CONTROL_RECORD h;
  memcpy(&h, c, sizeof h);
  // The defaults follow the fixed header: Width manufacturing bytes, Width standard bytes, then
  // ExtraDefaultCount entries of a 2-byte id and Width value bytes. With a Width of 4 and two
  // extra entries that is 4 + 4 + 2 * 6 = 20 bytes.
  const uint8_t* values = reinterpret_cast<const uint8_t*>(c) + kControlRecordHeaderSize;
  std::string s = "type=" + std::to_string(h.Type) + " handle=" + HandleText(h.HiiHandle) +
                  " var=" + std::to_string(h.VariableIndex) + " question=" + Hex(h.QuestionId) +
                  " device-path-string=" + std::to_string(h.DevicePathStringId) + " target=" + Hex(h.TargetQuestionId) +
                  " page=" + std::to_string(h.PageId) + " dest=" + std::to_string(h.DestinationPageId) +
                  " flags=" + Hex(h.Flags) + " prompt=" + std::to_string(h.PromptStringId) +
                  " help=" + std::to_string(h.HelpStringId) + " skipped=" + std::to_string(h.SkippedScopes) +
                  " opcode=" + AddressText(h.Opcode) + " condition=" + AddressText(h.Condition) +
                  " width=" + std::to_string(h.Width) + "/" + std::to_string(h.WidthCopy);
  if (h.Width != 0) {
    s += " mfg=" + HexBytes(values, h.Width) + " std=" + HexBytes(values + h.Width, h.Width);
    const uint8_t* extra = values + 2 * h.Width;
    // The id is read byte by byte as little endian, because an odd Width can leave it at an odd
    // address.
    for (unsigned i = 0; i < h.ExtraDefaultCount; i++, extra += 2 + h.Width)
      s += " default" + std::to_string(extra[0] | extra[1] << 8) + "=" + HexBytes(extra + 2, h.Width);
  }
  return s;
}

}  // namespace

std::string DumpEngineTables() {
  std::string out;
  // The root formset in the last entry is not listed.
  for (UINTN f = 0; f + 1 < gFormsetCount; f++) {
    const FORMSET_RECORD& r = gFormsets[f];
    EFI_GUID g;
    // The GUID of the formset opcode lies behind the 4-byte package header and the 2-byte opcode
    // header.
    memcpy(&g, r.FormsPackage + 4 + 2, sizeof g);
    out += "formset " + std::to_string(f) + " guid=" + GuidToText(g) + " class=" + std::to_string(r.Class) +
           " subclass=" + std::to_string(r.Subclass) + " package-length=" +
           std::to_string(PackageLengthOf(r.FormsPackage)) + "\n";
  }
  // A missing list counts as an empty one, so a dump without loaded classes simply has no class
  // lines.
  UINT32 classes = gFormsetClassList == nullptr ? 0 : gFormsetClassList->Count;
  for (UINT32 i = 0; i < classes; i++) {
    FORMSET_CLASS_RECORD c;
    memcpy(&c, reinterpret_cast<const UINT8*>(gFormsetClassList) + SetupListEntry(gFormsetClassList, i), sizeof c);
    out += "class " + std::to_string(i) + " guid=" + GuidToText(c.FormsetGuid) + " class=" + std::to_string(c.Class) +
           " subclass=" + std::to_string(c.Subclass) + "\n";
  }
  for (UINTN i = 0; i < GetVariableCount(); i++) {
    VARIABLE_RECORD v;
    memcpy(&v, GetVariableRecord(i), sizeof v);
    out += "variable " + std::to_string(i) + " name=" + Name16(v.Name, kVariableNameChars) +
           " guid=" + GuidToText(v.VendorGuid) + " attributes=" + Hex(v.Attributes) +
           " varstore=" + Hex(v.VarStoreId) + " flags=" + Hex(v.Flags) + " info=" + Hex(v.VarStoreInfo) +
           " handle=" + HandleText(v.HiiHandle) + " size=" + std::to_string(v.Size) + "\n";
  }
  UINT32 pages = gSetupPageTable == nullptr ? 0 : gSetupPageTable->Count;
  for (UINT32 id = 0; id < pages; id++) {
    PAGE_RECORD* page = nullptr;
    // The dump ends at the first page that cannot be read and keeps the lines before it.
    // DescribeLoadedTables treats the same case as an error.
    if (EFI_ERROR(GetPageRecord(id, &page))) break;
    PAGE_RECORD h;
    // Only the fixed header is copied. The control offsets must be looked up through page, not
    // through this copy.
    memcpy(&h, page, kPageRecordHeaderSize);
    out += "page " + std::to_string(id) + " handle=" + HandleText(h.HiiHandle) +
           " class=" + std::to_string(h.FormsetClassIndex) + " form=" + std::to_string(h.FormId) +
           " title=" + std::to_string(h.TitleStringId) + " id=" + std::to_string(h.PageId) +
           " parent=" + std::to_string(h.ParentPageId) + " flags=" + Hex(h.Flags) +
           " controls=" + std::to_string(h.ControlCount) + "\n";
    for (UINT32 i = 0; i < h.ControlCount; i++) {
      // Offset 0 marks a spacer. Its line still shows the fields of the record at the start of the
      // blob.
      UINT32 offset = PageControlOffset(page, i);
      out += "  control " + std::to_string(i) + (offset == 0 ? " spacer " : " ") + ControlText(ControlAt(page, i)) +
             "\n";
    }
  }
  return out;
}

namespace {

// The root formset's REF slot of a top-level page: its rank among the
// pages with parent 0 (page 0 left out).
bool RootSlotOf(uint16_t destination, uint64_t* slot) {
  // Counts the top-level pages that come before the destination. If pages 1 and 3 have parent 0
  // and page 2 has parent 1, page 3 gets slot 1 and page 2 gets none, so the result is false.
  uint64_t k = 0;
  for (UINT32 id = 1; id < gSetupPageTable->Count; id++) {
    PAGE_RECORD* page = nullptr;
    if (EFI_ERROR(GetPageRecord(id, &page))) return false;
    uint16_t parent;
    memcpy(&parent, &page->ParentPageId, 2);
    if (parent != 0) continue;
    if (id == destination) {
      *slot = k;
      return true;
    }
    k++;
  }
  return false;
}

// Bytes in front of the first REF slot, and the distance from one slot to the next.
constexpr uint64_t kRootFormsetHeader = 27;
constexpr uint64_t kRootRefSize = 15;

bool DescribeControl(const CONTROL_RECORD* record, bool rootPage, ControlSpec* out, std::string* error) {
  // The spec is built in a local and moved to *out once the checks have passed, so a failure
  // leaves *out as it was.
  CONTROL_RECORD h;
  memcpy(&h, record, sizeof h);
  ControlSpec c;
  c.Page = h.PageId;
  c.Type = h.Type;
  c.Variable = h.VariableIndex;
  c.QuestionId = h.QuestionId;
  c.DevicePathString = h.DevicePathStringId;
  c.TargetQuestion = h.TargetQuestionId;
  c.Destination = h.DestinationPageId;
  c.Flags = h.Flags;
  c.Help = h.HelpStringId;
  c.Prompt = h.PromptStringId;
  c.SkippedScopes = h.SkippedScopes;
  c.Width = h.Width;
  const uint8_t* values = reinterpret_cast<const uint8_t*>(record) + kControlRecordHeaderSize;
  // The vectors own copies of the bytes, so the description stays valid after the engine's tables
  // are released.
  c.MfgDefault.assign(values, values + h.Width);
  c.StdDefault.assign(values + h.Width, values + 2 * h.Width);
  const uint8_t* extra = values + 2 * h.Width;
  for (unsigned i = 0; i < h.ExtraDefaultCount; i++, extra += 2 + h.Width)
    c.ExtraDefaults.push_back({uint16_t(extra[0] | extra[1] << 8), std::vector<uint8_t>(extra + 2, extra + 2 + h.Width)});
  if (rootPage) {
    // A root link names the root formset's REF slot of its destination.
    uint64_t slot = 0;
    if (!RootSlotOf(h.DestinationPageId, &slot)) {
      *error = "a root link leads to page " + std::to_string(h.DestinationPageId) + ", which is not a top-level page";
      return false;
    }
    // Slot 2, for example, gives 27 + 15 * 2 = 57.
    c.Opcode = kRootFormsetHeader + kRootRefSize * slot;
    c.Condition = 0;
    *out = std::move(c);
    return true;
  }
  // The control's own handle decides which package its addresses are measured against. The root
  // formset is not a possible answer, so a control outside the root page cannot refer to it.
  int f = FormsetOfHandle(h.HiiHandle);
  if (f < 0) {
    *error = "a control of page " + std::to_string(h.PageId) + " has no formset";
    return false;
  }
  uint64_t package = reinterpret_cast<uint64_t>(gFormsets[f].FormsPackage);
  Place op = Locate(h.Opcode), cond = Locate(h.Condition);
  // A zero address means that there is none and is accepted. Any other address must lie in the
  // very package of the control's formset, since the subtraction below would otherwise give an
  // offset that means nothing there.
  if ((h.Opcode != 0 && op.Formset != f) || (h.Condition != 0 && cond.Formset != f)) {
    *error = "a control of page " + std::to_string(h.PageId) + " points outside its formset's package";
    return false;
  }
  // With the package at 0x1000, the opcode at 0x1040 and the condition at 0x1020, Opcode becomes
  // 0x40 and Condition 0xFFFFFFFFFFFFFFE0, which is -0x20 in 64 bits. Without an opcode the
  // condition is measured from the package.
  c.Opcode = h.Opcode == 0 ? 0 : h.Opcode - package;
  // Conditions count from the opcode (they usually lie before it: the
  // offset wraps around like the loader's addition).
  c.Condition = h.Condition == 0 ? 0 : h.Condition - (h.Opcode != 0 ? h.Opcode : package);
  *out = std::move(c);
  return true;
}

}  // namespace

bool DescribeLoadedTables(const Description& base, Description* out, std::string* error) {
  // The pages are rebuilt from the tables, so base may bring at most its root page; further ones
  // would be lost.
  if (base.Pages.size() > 1) {
    *error = "the description has pages of its own besides the root page";
    return false;
  }
  if (gSetupPageTable == nullptr || gFormsetClassList == nullptr) {
    *error = "no tables are loaded";
    return false;
  }
  // The copy carries over what the tables do not replace: the root formset, the title strings and
  // the special records. Work goes on in d, so *out changes only on success.
  Description d = base;
  d.Classes.clear();
  d.Variables.clear();
  d.Pages.clear();
  d.Controls.clear();
  for (UINT32 i = 0; i < gFormsetClassList->Count; i++) {
    FORMSET_CLASS_RECORD r;
    memcpy(&r, reinterpret_cast<const UINT8*>(gFormsetClassList) + SetupListEntry(gFormsetClassList, i), sizeof r);
    ClassSpec c;
    c.Guid = r.FormsetGuid;
    c.Class = r.Class;
    c.Subclass = r.Subclass;
    // A class that matches no loaded formset keeps the package length that base gives at the same
    // index, or 0 if base has no such class.
    if (i < base.Classes.size()) c.PackageLength = base.Classes[i].PackageLength;
    // Class 0 is left out of the search and keeps the length from base. The loop runs to its end,
    // so the last matching formset decides.
    for (UINTN f = 0; i > 0 && f + 1 < gFormsetCount; f++) {
      EFI_GUID g;
      memcpy(&g, gFormsets[f].FormsPackage + 4 + 2, sizeof g);
      if (memcmp(&g, &r.FormsetGuid, 16) == 0 && gFormsets[f].Class == r.Class && gFormsets[f].Subclass == r.Subclass)
        c.PackageLength = PackageLengthOf(gFormsets[f].FormsPackage);
    }
    d.Classes.push_back(c);
  }
  for (UINTN i = 0; i < GetVariableCount(); i++) {
    VARIABLE_RECORD r;
    memcpy(&r, GetVariableRecord(i), sizeof r);
    VariableSpec v;
    v.Name = std::u16string(reinterpret_cast<const char16_t*>(r.Name));
    if (v.Name.size() >= kVariableNameChars) v.Name.resize(kVariableNameChars - 1);
    v.Guid = r.VendorGuid;
    v.Attributes = r.Attributes;
    v.VarStoreId = r.VarStoreId;
    v.Flags = r.Flags;
    v.VarStoreInfo = r.VarStoreInfo;
    v.Size = r.Size;
    d.Variables.push_back(v);
  }
  for (UINT32 id = 0; id < gSetupPageTable->Count; id++) {
    PAGE_RECORD* page = nullptr;
    if (EFI_ERROR(GetPageRecord(id, &page))) {
      *error = "page " + std::to_string(id) + " cannot be read";
      return false;
    }
    PAGE_RECORD h;
    memcpy(&h, page, kPageRecordHeaderSize);
    PageSpec p;
    // Page 0 keeps its own fields from base, and only its controls come from the tables.
    if (id == 0 && !base.Pages.empty()) p = base.Pages[0];
    if (id != 0) {
      p.ClassIndex = h.FormsetClassIndex;
      p.FormId = h.FormId;
      p.Title = h.TitleStringId;
      p.Parent = h.ParentPageId;
      p.Flags = h.Flags;
    }
    // The indices copied from base point into a control list that was emptied above, so they must
    // go.
    p.Controls.clear();
    for (UINT32 i = 0; i < h.ControlCount; i++) {
      if (PageControlOffset(page, i) == 0) {
        p.Controls.push_back(kSpacerControl);
        continue;
      }
      ControlSpec c;
      if (!DescribeControl(ControlAt(page, i), id == 0, &c, error)) return false;
      // The size before the append is the index the new control will have. Spacers add no control,
      // so page entries and d.Controls do not advance together.
      p.Controls.push_back(d.Controls.size());
      d.Controls.push_back(std::move(c));
    }
    d.Pages.push_back(std::move(p));
  }
  *out = std::move(d);
  return true;
}

}  // namespace setupdb
