// The board's POST popups: see board_post_popups.h.
#include "emu/board_post_popups.h"

#include <cstring>
#include <sstream>

#include "emu/console/script.h"
#include "emu/core/recorder.h"
#include "uefi/boot_services.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/hii_string_package.h"
#include "uefi/protocol/hii_database.h"

namespace emu {

namespace {

// The setup driver's POST manager, as far as the popups go (the platform
// never includes driver headers: slot order as the driver's protocol).
inline constexpr EFI_GUID kPostManagerGuid = {
    0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
// Announced by the setup driver's POST flow once it runs (its state 3).
inline constexpr EFI_GUID kPostFlowReadySignalGuid = {
    0xFEF8E123, 0x4A35, 0x404C, {0x94, 0x95, 0xDC, 0xCE, 0x76, 0x37, 0x11, 0xEF}};
inline constexpr EFI_GUID kPopupStringsGuid = {
    0x5E0C7A41, 0x92B3, 0x4F6D, {0xA8, 0x17, 0x3C, 0x44, 0x61, 0xD2, 0x0B, 0x9E}};

#pragma pack(push, 1)
// A key as MessageBoxEx takes and returns it; the toggle state of EFI_KEY_DATA has no place here.
struct HotKey {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
};
// Menu gets these as an array, so the size is also the stride: 16 bytes of ids and key, two 8-byte
// pointers, then Kind with 7 bytes of filler make 40. The reserved fields keep the pointers on
// 8-byte offsets although the struct is packed.
struct MenuItem {
  UINT16 PromptId, Reserved0, ScanCode, UnicodeChar;
  UINT32 ShiftState, Reserved1;
  VOID* Callback;
  VOID* UserData;
  UINT8 Kind;
  UINT8 Reserved2[7];
};
// Text points at a buffer that RunOne owns and reads back after the form; the 2 + 1 + 1 + 1 + 3
// bytes before it put the pointer at offset 8.
struct EntryField {
  UINT16 PromptId;
  UINT8 MaxLength, Class, Password, Reserved[3];
  CHAR16* Text;
};
#pragma pack(pop)
static_assert(sizeof(MenuItem) == 40 && sizeof(EntryField) == 16 && sizeof(HotKey) == 8, "popup records");

typedef EFI_STATUS(EFIAPI* MessageBoxFn)(CHAR16*, CHAR16*, UINT8, UINT8*);
typedef EFI_STATUS(EFIAPI* InfoBoxFn)(CHAR16*, CHAR16*, UINTN, EFI_EVENT*);
typedef EFI_STATUS(EFIAPI* MenuFn)(EFI_HII_HANDLE, EFI_STRING_ID, EFI_STRING_ID, VOID*, UINT16, UINT16*);
typedef EFI_STATUS(EFIAPI* MessageBoxExFn)(CHAR16*, CHAR16*, CHAR16*, UINT32, UINT8, UINT16*, UINT16, VOID*, UINT16,
                                           UINT8*, VOID*);
typedef EFI_STATUS(EFIAPI* ProgressBoxFn)(UINT8, CHAR16*, CHAR16*, CHAR16*, UINTN, VOID**, VOID*);
typedef EFI_STATUS(EFIAPI* EntryFormFn)(EFI_HII_HANDLE, EFI_STRING_ID, VOID*, UINT16, VOID*);

// Laid over the interface that LocateProtocol returns, so each function must sit at its slot
// number times 8; the VOID* members only hold places. The six of Slots5To10 after slot 4 bring
// InfoBox to slot 11, offset 88.
struct PostManagerPopups {
  VOID* Slots0To3[4];
  MessageBoxFn MessageBox;  // 4
  VOID* Slots5To10[6];
  InfoBoxFn InfoBox;  // 11
  VOID* Slot12;
  MenuFn Menu;                  // 13
  MessageBoxExFn MessageBoxEx;  // 14
  ProgressBoxFn ProgressBox;    // 15
  VOID* Slot16;
  EntryFormFn EntryForm;  // 17
};
static_assert(offsetof(PostManagerPopups, MessageBox) == 4 * 8 && offsetof(PostManagerPopups, InfoBox) == 11 * 8 &&
                  offsetof(PostManagerPopups, Menu) == 13 * 8 && offsetof(PostManagerPopups, EntryForm) == 17 * 8,
              "slot order");

// File-wide because the event is created with a null context: the notification and the popup
// functions find the services, requests and recorder here. Ran lets the requests run once per
// installation.
struct DriverState {
  EFI_BOOT_SERVICES* Bs = nullptr;
  const std::vector<PostPopupRequest>* Requests = nullptr;
  Recorder* Rec = nullptr;
  EFI_EVENT Event = nullptr;
  VOID* Registration = nullptr;
  bool Ran = false;
};
DriverState gState;

struct CallbackContext {
  size_t Item;
};

// The two numbers differ in source: item is the position in the request, separators counted, and
// index is what the menu passes, or 0xFFFF (recorded as 65535) when it passes no pointer.
EFI_STATUS EFIAPI ItemCallback(VOID* UserData, VOID*, UINT16* Index, VOID*) {
  const CallbackContext* ctx = static_cast<const CallbackContext*>(UserData);
  if (gState.Rec != nullptr)
    gState.Rec->Event("post_menu_callback",
                      {{"item", (uint64_t)ctx->Item}, {"index", (uint64_t)(Index != nullptr ? *Index : 0xFFFF)}});
  return EFI_SUCCESS;
}

// Gives 0 for x or X and 1 for every other character, whatever the other two arguments hold.
UINTN EFIAPI RefuseX(UINTN, CHAR16 Character, const CHAR16*) { return Character != u'x' && Character != u'X'; }

std::u16string Wide(const std::string& s) { return Utf8ToUtf16(s); }

// A package list of one en-US string package holding Texts as ids 2, 3 ...
// (id 1 is a blank: the menu gives prompt id 1 a meaning of its own).
std::vector<uint8_t> StringPackageList(const std::vector<std::string>& Texts) {
  std::vector<uint8_t> pkg;
  // Writes the low byte first whatever the host's byte order: 0x1234 goes in as 0x34, 0x12. put32
  // builds on it, low half first.
  auto put16 = [](std::vector<uint8_t>& b, uint16_t v) { b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8)); };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) { put16(b, (uint16_t)v), put16(b, (uint16_t)(v >> 16)); };
  const std::string language = "en-US";
  // Offset of the first string block, right after the zero-ended language name. The writes below
  // put 4 + 4 + 4 + 32 + 2 = 46 bytes before the name, and "en-US" with its zero adds 6, which
  // makes 52. It goes in twice, as header size and as string offset, since nothing lies between
  // the two.
  uint32_t hdr = EFI_HII_STRING_PACKAGE_FIXED_SIZE + (uint32_t)language.size() + 1;
  put32(pkg, 0);
  put32(pkg, hdr);
  put32(pkg, hdr);
  for (int i = 0; i < 16; ++i) put16(pkg, 0);
  put16(pkg, 0);
  pkg.insert(pkg.end(), language.begin(), language.end());
  pkg.push_back(0);
  pkg.push_back(EFI_HII_SIBT_STRINGS_UCS2);
  // The count includes the blank below, so two texts give 3. Ids follow the order in the block,
  // which lets callers work them out from positions in Texts.
  put16(pkg, (uint16_t)(Texts.size() + 1));
  put16(pkg, u' '), put16(pkg, 0);
  for (const std::string& t : Texts) {
    for (char16_t c : Wide(t)) put16(pkg, c);
    put16(pkg, 0);
  }
  pkg.push_back(EFI_HII_SIBT_END);
  uint32_t length = (uint32_t)pkg.size();
  // The length takes 24 bits and the type the fourth byte; both replace the 4 zero bytes put
  // first, as the length is known only now. For the single text "Hi" it is 52 + 1 + 2 + 4 + 6 + 1
  // = 66.
  pkg[0] = (uint8_t)length, pkg[1] = (uint8_t)(length >> 8), pkg[2] = (uint8_t)(length >> 16);
  pkg[3] = EFI_HII_PACKAGE_STRINGS;
  std::vector<uint8_t> list(sizeof(EFI_GUID), 0);
  std::memcpy(list.data(), &kPopupStringsGuid, sizeof(EFI_GUID));
  put32(list, 0);
  list.insert(list.end(), pkg.begin(), pkg.end());
  put32(list, 4u | (uint32_t)EFI_HII_PACKAGE_END << 24);
  uint32_t total = (uint32_t)list.size();
  // The total covers the list header, the string package and the end package, 20 + 66 + 4 = 90 for
  // the text "Hi", and overwrites the zero left after the GUID.
  std::memcpy(list.data() + sizeof(EFI_GUID), &total, 4);
  return list;
}

// Registers the package list; null when the HII database refuses it.
EFI_HII_HANDLE RegisterStrings(std::vector<uint8_t>* List, EFI_HII_DATABASE_PROTOCOL** Db) {
  // Stays null on either failure. Without a database *Db is not usable, so callers touch it only
  // when the handle is not null.
  EFI_HII_HANDLE handle = nullptr;
  if (gState.Bs->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)Db) != EFI_SUCCESS ||
      (*Db)->NewPackageList(*Db, (EFI_HII_PACKAGE_LIST_HEADER*)List->data(), nullptr, &handle) != EFI_SUCCESS)
    return nullptr;
  return handle;
}

HotKey HotKeyOf(const EFI_KEY_DATA& k) {
  return HotKey{k.Key.ScanCode, k.Key.UnicodeChar, k.KeyState.KeyShiftState};
}

// Shows one request and records the outcome under its position in the list. A failing status is
// recorded, not returned, so the popups after it still run. The wide strings live until the
// function ends, which keeps the pointers made from them valid during the slot calls.
void RunOne(const PostManagerPopups* pm, const PostPopupRequest& r, size_t index) {
  Recorder& rec = *gState.Rec;
  std::u16string title = Wide(r.Title), text = Wide(r.Text), legend = Wide(r.Legend);
  CHAR16* t = const_cast<CHAR16*>(title.c_str());
  CHAR16* m = const_cast<CHAR16*>(text.c_str());
  switch (r.Kind) {
    case PostPopupKind::Message: {
      // The preset shows up in the record, as 238, when the call leaves the button unset.
      UINT8 button = 0xEE;
      EFI_STATUS st = pm->MessageBox(t, m, (UINT8)r.Type, &button);
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "message"}, {"status", (uint64_t)st},
                               {"button", (uint64_t)button}});
      break;
    }
    case PostPopupKind::MessageEx: {
      std::vector<HotKey> keys;
      for (const EFI_KEY_DATA& k : r.HotKeys) keys.push_back(HotKeyOf(k));
      std::vector<UINT16> buttons(r.Buttons.begin(), r.Buttons.end());
      UINT8 button = 0xEE;
      HotKey pressed = {};
      // An empty legend or list goes in as null; the count of an empty list is then 0.
      EFI_STATUS st = pm->MessageBoxEx(t, m, r.Legend.empty() ? nullptr : const_cast<CHAR16*>(legend.c_str()),
                                       (UINT32)r.Type, r.BoxKind, buttons.empty() ? nullptr : buttons.data(),
                                       (UINT16)buttons.size(), keys.empty() ? nullptr : keys.data(),
                                       (UINT16)keys.size(), &button, &pressed);
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "message-ex"}, {"status", (uint64_t)st},
                               {"button", (uint64_t)button}, {"hot_key_scan", (uint64_t)pressed.ScanCode},
                               {"hot_key_char", (uint64_t)pressed.UnicodeChar}});
      break;
    }
    case PostPopupKind::Progress: {
      // The same variable goes through open, updates and close, as the later calls refer to the
      // box the first one opened.
      VOID* box = nullptr;
      HotKey key = {};
      EFI_STATUS st = pm->ProgressBox(1, t, m, const_cast<CHAR16*>(legend.c_str()), 0, &box, &key);
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "progress-open"}, {"status", (uint64_t)st}});
      // Stall counts microseconds, so each step waits one second. The percents 10 50 100 give an
      // open, three updates and a close, with 4 seconds of waiting in all. A failing status does
      // not end the sequence; each call gets its own record.
      for (uint64_t percent : r.Percents) {
        gState.Bs->Stall(1000000);
        st = pm->ProgressBox(2, t, nullptr, nullptr, (UINTN)percent, &box, &key);
        rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "progress-update"}, {"status", (uint64_t)st},
                                 {"percent", percent}});
      }
      gState.Bs->Stall(1000000);
      st = pm->ProgressBox(3, t, nullptr, nullptr, 0, &box, &key);
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "progress-close"}, {"status", (uint64_t)st}});
      break;
    }
    case PostPopupKind::Info: {
      EFI_EVENT timer = nullptr;
      EFI_STATUS st = pm->InfoBox(t, m, (UINTN)r.Seconds, &timer);
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "info"}, {"status", (uint64_t)st},
                               {"timer", timer != nullptr}});
      break;
    }
    case PostPopupKind::Menu: {
      // Title and help come first and get the string ids 2 and 3, so item i gets 4 + i. Empty
      // texts and separators take an id too, which keeps ids and positions in step.
      std::vector<std::string> texts = {r.Title, r.Text};
      for (const PostPopupItem& item : r.Items) texts.push_back(item.Text);
      std::vector<uint8_t> list = StringPackageList(texts);
      EFI_HII_DATABASE_PROTOCOL* db = nullptr;
      EFI_HII_HANDLE handle = RegisterStrings(&list, &db);
      std::vector<MenuItem> items(r.Items.size());
      // Sized before the loop and not grown afterwards, because UserData points into it; it lives
      // until Menu has returned.
      std::vector<CallbackContext> contexts(r.Items.size());
      for (size_t i = 0; i < r.Items.size(); ++i) {
        const PostPopupItem& it = r.Items[i];
        MenuItem& out = items[i];
        std::memset(&out, 0, sizeof(out));
        // A separator has prompt id 0; the third item (i = 2) gets id 6.
        out.PromptId = it.Separator ? 0 : (UINT16)(4 + i);
        out.Kind = it.Kind;
        if (it.HasKey) {
          out.ScanCode = it.Key.Key.ScanCode;
          out.UnicodeChar = it.Key.Key.UnicodeChar;
          out.ShiftState = it.Key.KeyState.KeyShiftState;
        }
        contexts[i].Item = i;
        if (it.Callback) {
          out.Callback = (VOID*)&ItemCallback;
          out.UserData = &contexts[i];
        }
      }
      UINT16 selection = 0;
      // An empty title or help is passed as id 0, not as the id of an empty string. The call is
      // made even with a null handle, and the record then shows the status it gives.
      EFI_STATUS st = pm->Menu(handle, r.Title.empty() ? 0 : 2, r.Text.empty() ? 0 : 3, items.data(),
                               (UINT16)items.size(), &selection);
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "menu"}, {"status", (uint64_t)st},
                               {"selection", (uint64_t)selection}});
      if (handle != nullptr) db->RemovePackageList(db, handle);
      break;
    }
    case PostPopupKind::Entry: {
      // There is no help text here, so the title has id 2 and the prompts start at 3.
      std::vector<std::string> texts = {r.Title};
      for (const PostPopupField& f : r.Fields) texts.push_back(f.Prompt);
      std::vector<uint8_t> list = StringPackageList(texts);
      EFI_HII_DATABASE_PROTOCOL* db = nullptr;
      EFI_HII_HANDLE handle = RegisterStrings(&list, &db);
      std::vector<std::u16string> buffers;
      for (const PostPopupField& f : r.Fields) {
        std::u16string b = Wide(f.Initial);
        // Room for MaxLength characters and a closing zero: the initial text "AB" with a MaxLength
        // of 8 becomes 9 characters, the last 7 of them zero.
        b.resize((size_t)f.MaxLength + 1, u'\0');
        buffers.push_back(b);
      }
      std::vector<EntryField> fields(r.Fields.size());
      bool anyCallback = false;
      // Needs its own loop: a growing vector can move its strings, and short texts are often
      // stored inside the string object, so data() is taken only once buffers is complete.
      for (size_t i = 0; i < r.Fields.size(); ++i) {
        std::memset(&fields[i], 0, sizeof(EntryField));
        fields[i].PromptId = (UINT16)(3 + i);
        fields[i].MaxLength = r.Fields[i].MaxLength;
        fields[i].Class = r.Fields[i].Class;
        fields[i].Password = r.Fields[i].Password;
        fields[i].Text = buffers[i].data();
        // The form takes one validation function for all fields, so a single field of class 4 is
        // enough to pass it.
        anyCallback |= r.Fields[i].Class == 4;
      }
      EFI_STATUS st = pm->EntryForm(handle, 2, fields.data(), (UINT16)fields.size(),
                                    anyCallback ? (VOID*)&RefuseX : nullptr);
      std::string joined;
      // The answers are read back from the buffers handed to the form; c_str() ends at the first
      // zero and so leaves out the padding.
      for (size_t i = 0; i < buffers.size(); ++i) {
        if (i) joined += "|";
        // A password field's text is recorded by its length only.
        joined += r.Fields[i].Password ? std::string(Utf16ToUtf8(buffers[i].c_str()).size(), '*')
                                       : Utf16ToUtf8(buffers[i].c_str());
      }
      rec.Event("post_popup", {{"index", (uint64_t)index}, {"kind", "entry"}, {"status", (uint64_t)st},
                               {"texts", joined}});
      if (handle != nullptr) db->RemovePackageList(db, handle);
      break;
    }
  }
}

// Runs when the ready signal arrives and shows all requests in order within this one notification.
VOID EFIAPI PostFlowStarted(EFI_EVENT, VOID*) {
  if (gState.Ran || gState.Requests == nullptr) return;
  VOID* iface = nullptr;
  if (gState.Bs->LocateProtocol(GuidPtr(kPostManagerGuid), nullptr, &iface) != EFI_SUCCESS || iface == nullptr)
    return;
  // Set only once the manager is found, so a signal that comes before it leaves the requests for a
  // later one; set before the first popup, so another signal meanwhile does not start them again.
  gState.Ran = true;
  const PostManagerPopups* pm = static_cast<const PostManagerPopups*>(iface);
  for (size_t i = 0; i < gState.Requests->size(); ++i) RunOne(pm, (*gState.Requests)[i], i);
}

// Tokens of one line: words, and quoted texts (kept with a leading '"').
bool Tokens(const std::string& line, std::vector<std::string>* out, std::string* why) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // A carriage return counts as a blank, so files with CRLF line ends parse the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      // The kept quote tells a text from a keyword: a quoted item does not match Is("item"). It
      // also means that an empty text is not an empty token.
      std::string text = "\"";
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        // The character after a backslash is taken as it stands, so an escaped quote does not
        // close the text and \n gives the letter n.
        if (d == '\\' && i < line.size()) {
          text += line[i++];
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          text += d;
        }
      }
      // The comma operator stores the reason first and then yields false as the result; the parser
      // fails this way throughout.
      if (!closed) return *why = "unterminated text", false;
      out->push_back(text);
      continue;
    }
    // A word also ends at #, so 5#note gives 5, and the next pass meets the # and stops.
    size_t end = line.find_first_of(" \t\r#", i);
    if (end == std::string::npos) end = line.size();
    out->push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Reads the tokens of one line from left to right; At starts at 1 because token 0 names the popup.
// Text, Number and Key step on when they succeed, and otherwise write *Why and leave At where it
// was. T and Why belong to the caller.
struct Cursor {
  const std::vector<std::string>& T;
  size_t At = 1;
  std::string* Why;
  bool Done() const { return At >= T.size(); }
  bool Text(std::string* s) {
    // Looking at the first character is valid because Tokens puts out no empty token.
    if (Done() || T[At][0] != '"') return *Why = "a quoted text expected", false;
    *s = T[At++].substr(1);
    return true;
  }
  bool Number(uint64_t* v, uint64_t max) {
    if (Done()) return *Why = "a number expected", false;
    const std::string& w = T[At];
    char* end = nullptr;
    unsigned long long n = strtoull(w.c_str(), &end, 0);
    // strtoull accepts a minus sign and wraps the value, hence the test for it. *end finds
    // leftovers as in 12x and also turns down quoted texts. A number too big for 64 bits comes
    // back as the largest value and fails against max.
    if (w.empty() || *end != 0 || w[0] == '-' || n > max) return *Why = "a number up to " + std::to_string(max) + " expected", false;
    ++At;
    *v = n;
    return true;
  }
  bool Key(EFI_KEY_DATA* k) {
    if (Done() || !Script::KeyFromName(T[At], k)) return *Why = "a key name expected", false;
    ++At;
    return true;
  }
  // Steps over the word only on a match and writes no reason, so callers can try several keywords
  // in turn.
  bool Is(const char* w) {
    if (Done() || T[At] != w) return false;
    ++At;
    return true;
  }
};

// Needs at least one token, which ParsePostPopups checks. On failure r may be partly filled, and
// the caller drops it.
bool ParseLine(const std::vector<std::string>& t, PostPopupRequest* r, std::string* why) {
  Cursor c{t, 1, why};
  const std::string& op = t[0];
  uint64_t n = 0;
  if (op == "message") {
    r->Kind = PostPopupKind::Message;
    if (!c.Text(&r->Title) || !c.Text(&r->Text) || !c.Number(&r->Type, 0xFF)) return false;
  } else if (op == "message-ex") {
    r->Kind = PostPopupKind::MessageEx;
    if (!c.Text(&r->Title) || !c.Text(&r->Text) || !c.Text(&r->Legend) || !c.Number(&r->Type, 0xFFFFFFFF) ||
        !c.Number(&n, 0xFF))
      return false;
    r->BoxKind = (uint8_t)n;
    while (!c.Done()) {
      if (c.Is("buttons")) {
        // Looks at the next token without taking it, so that the outer loop handles the other
        // keyword. The lists can come in either order and repeat: buttons 1 2 hotkeys KEY buttons
        // 3 gives the ids 1, 2 and 3.
        while (!c.Done() && t[c.At] != "hotkeys") {
          if (!c.Number(&n, 0xFFFF)) return false;
          r->Buttons.push_back((uint16_t)n);
        }
      } else if (c.Is("hotkeys")) {
        while (!c.Done() && t[c.At] != "buttons") {
          EFI_KEY_DATA k;
          if (!c.Key(&k)) return false;
          r->HotKeys.push_back(k);
        }
      } else {
        return *why = "buttons or hotkeys expected", false;
      }
    }
  } else if (op == "progress") {
    r->Kind = PostPopupKind::Progress;
    if (!c.Text(&r->Title) || !c.Text(&r->Text) || !c.Text(&r->Legend)) return false;
    while (!c.Done()) {
      if (!c.Number(&n, 1000)) return false;
      r->Percents.push_back(n);
    }
  } else if (op == "info") {
    r->Kind = PostPopupKind::Info;
    if (!c.Text(&r->Title) || !c.Text(&r->Text) || !c.Number(&r->Seconds, 3600)) return false;
  } else if (op == "menu") {
    r->Kind = PostPopupKind::Menu;
    if (!c.Text(&r->Title) || !c.Text(&r->Text)) return false;
    while (!c.Done()) {
      PostPopupItem item;
      if (c.Is("separator")) {
        item.Separator = true;
      } else if (c.Is("item")) {
        if (!c.Text(&item.Text)) return false;
        // Attributes come in any order, and the first word that is none of them is left to the
        // outer loop, which expects item or separator. disabled and kind both set Kind, so the
        // later one wins: disabled kind 2 gives 2.
        for (;;) {
          if (c.Is("callback")) item.Callback = true;
          else if (c.Is("disabled")) item.Kind = 1;
          else if (c.Is("kind")) {
            if (!c.Number(&n, 3)) return false;
            item.Kind = (uint8_t)n;
          } else if (c.Is("key")) {
            if (!c.Key(&item.Key)) return false;
            item.HasKey = true;
          } else break;
        }
      } else {
        return *why = "item or separator expected", false;
      }
      r->Items.push_back(item);
    }
    if (r->Items.empty() || r->Items.size() > 200) return *why = "1 to 200 items expected", false;
  } else if (op == "entry") {
    r->Kind = PostPopupKind::Entry;
    if (!c.Text(&r->Title)) return false;
    while (!c.Done()) {
      PostPopupField f;
      if (!c.Is("field")) return *why = "field expected", false;
      if (!c.Text(&f.Prompt) || !c.Number(&n, 255)) return false;
      f.MaxLength = (uint8_t)n;
      // The numbers go to the form as the field's Class; 4 is the one RunOne looks for when it
      // decides on the validation callback.
      static const std::pair<const char*, uint8_t> classes[] = {
          {"digits", 1}, {"letters", 2}, {"alnum", 3}, {"callback", 4}, {"any", 0}};
      bool known = false;
      for (auto [name, value] : classes)
        if (c.Is(name)) f.Class = value, known = true;
      if (!known) return *why = "a character class expected", false;
      for (;;) {
        if (c.Is("password")) f.Password = true;
        else if (c.Is("text")) {
          if (!c.Text(&f.Initial)) return false;
        } else break;
      }
      r->Fields.push_back(f);
    }
    if (r->Fields.empty() || r->Fields.size() > 20) return *why = "1 to 20 fields expected", false;
  } else {
    return *why = "unknown popup '" + op + "'", false;
  }
  // Matters for message and info, which take a fixed number of tokens; the other kinds loop until
  // none is left. A message line with a second number 7 fails with "unexpected '7'".
  if (!c.Done()) return *why = "unexpected '" + t[c.At] + "'", false;
  return true;
}

}  // namespace

bool ParsePostPopups(const std::string& text, const std::string& name, std::vector<PostPopupRequest>* out,
                     std::string* error) {
  std::vector<PostPopupRequest> requests;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so errors and Line give the position in the file.
    ++number;
    std::vector<std::string> tokens;
    std::string why;
    PostPopupRequest r;
    r.Line = number;
    if (!Tokens(line, &tokens, &why) || (!tokens.empty() && !ParseLine(tokens, &r, &why))) {
      *error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    if (!tokens.empty()) requests.push_back(r);
  }
  *out = std::move(requests);
  return true;
}

EFI_STATUS InstallBoardPostPopups(EFI_BOOT_SERVICES* bs, const std::vector<PostPopupRequest>* requests,
                                  Recorder* rec) {
  // Clears Ran and the old pointers, so a new installation shows its own requests. All fields must
  // be set before the notification is registered, because PostFlowStarted reads them.
  gState = DriverState();
  gState.Bs = bs;
  gState.Requests = requests;
  gState.Rec = rec;
  EFI_STATUS st = bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PostFlowStarted, nullptr, &gState.Event);
  if (st != EFI_SUCCESS) return st;
  // From here on the firmware signals the event whenever a protocol with this GUID is installed.
  return bs->RegisterProtocolNotify(GuidPtr(kPostFlowReadySignalGuid), gState.Event, &gState.Registration);
}

}  // namespace emu
