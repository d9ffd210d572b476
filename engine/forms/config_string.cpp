// HII configuration strings: headers, requests, result checks and the
// read and write of the stores that drivers own.
#include "engine/forms/config_string.h"

#include "engine/core/config_hex.h"
#include "engine/core/device_path_util.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/callback_context.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "uefi/protocol/hii_config_access.h"

namespace {

// Translates between store bytes and HII configuration strings, and exchanges those strings with
// the stores' owners. VariableExtractConfig builds a request, asks the owner, checks the keys of
// the answer and decodes its value. VariableRouteConfig encodes the bytes behind the same kind of
// header and sends them through Config Routing. gInDriverCallback is raised while an owner is
// called, and a read also pushes the callback context, so that a nested BrowserCallback can find
// the store. The strings and buffers are pool memory, and a function that hands one out leaves its
// release to the caller.
constexpr UINTN kFirstHeaderSize = 50;
// Sixteen hexadecimal digits fill a UINT64. Leading zeros count as digits too.
constexpr UINTN kMaxNumberDigits = 16;

// The record's name in an aligned, terminated copy.
struct RECORD_NAME {
  CHAR16 Text[kVariableNameChars];
};
RECORD_NAME NameOf(const VARIABLE_RECORD* Record) {
  RECORD_NAME Name;
  MemCopy(Name.Text, Record->Name, sizeof Name.Text);
  // A name may fill the whole field of the record, so the last character is given up for the
  // terminator.
  Name.Text[kVariableNameChars - 1] = 0;
  return Name;
}

BOOLEAN IsNameValue(const VARIABLE_RECORD* Record) { return (Record->Flags & VARIABLE_FLAG_NAME_VALUE) != 0; }

// A new string of the parts one after the other (null parts skipped).
CHAR16* Concat(const CHAR16* A, const CHAR16* B, const CHAR16* C = nullptr, const CHAR16* D = nullptr) {
  const CHAR16* Parts[] = {A, B, C, D};
  UINTN Length = 0;
  for (const CHAR16* Part : Parts) Length += WideStrLen(Part);
  // The zeroed memory starts out as an empty string, which the appends below rely on.
  CHAR16* Text = static_cast<CHAR16*>(PoolAllocZeroed((Length + 1) * sizeof(CHAR16)));
  if (Text == nullptr) return nullptr;
  for (const CHAR16* Part : Parts) {
    if (Part != nullptr) AppendWideString(Text, Part);
  }
  return Text;
}

// A terminated copy of a driver's text, refused when it has no terminator
// within kMaxConfigResultChars characters.
CHAR16* BoundedCopy(const CHAR16* Text) {
  if (Text == nullptr) return nullptr;
  UINTN Length = WideStrnLen(Text, kMaxConfigResultChars);
  // Reaching the limit means that no terminator was seen, so the text is refused rather than cut.
  if (Length >= kMaxConfigResultChars) return nullptr;
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed((Length + 1) * sizeof(CHAR16)));
  // Only the characters are copied; the terminator is already there from the zeroed allocation.
  if (Copy != nullptr) MemCopy(Copy, Text, Length * sizeof(CHAR16));
  return Copy;
}

// Counts the digits up to the first character that is not hexadecimal: "1f&VALUE" gives 2.
UINTN HexDigitRun(const CHAR16* Text) {
  UINTN Count = 0;
  for (; Text[Count] != 0; Count++) {
    CHAR16 C = Text[Count];
    BOOLEAN Hex = (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
    if (!Hex) break;
  }
  return Count;
}

}  // namespace

// Finds the first Key at or after From. For "&WIDTH=1f&VALUE=" and the key "&WIDTH=", Value
// becomes 31 and After points at the "&" behind the digits. On FALSE neither output is touched, so
// callers can chain searches through After.
BOOLEAN NumberAfter(const CHAR16* From, const CHAR16* Key, UINT64* Value, const CHAR16** After) {
  const CHAR16* At = FindWideSubstring(From, Key);
  if (At == nullptr) return FALSE;
  At += WideStrLen(Key);
  UINTN Digits = HexDigitRun(At);
  if (Digits == 0 || Digits > kMaxNumberDigits) return FALSE;
  *Value = WideStringToNumber(At, 16);
  *After = At + Digits;
  return TRUE;
}

namespace {

// Compares addresses, so Record must be the table's own entry and not a copy of it. A record that
// is not found gives 0.
UINTN VariableIndexOf(const VARIABLE_RECORD* Record) {
  UINTN Count = GetVariableCount();
  for (UINTN I = 0; I < Count; I++) {
    if (GetVariableRecord(I) == Record) return I;
  }
  return 0;
}

EFI_HII_CONFIG_ROUTING_PROTOCOL* Routing() {
  // The protocols are looked up on first use. The result can still be null, and callers check it.
  if (HiiConfigRoutingProtocol() == nullptr) HiiLocateProtocols();
  return HiiConfigRoutingProtocol();
}

// The read request of the store's kind.
EFI_STATUS BuildReadRequest(const VARIABLE_RECORD* Record, UINTN Offset, UINTN Width, CHAR16** Request) {
  CHAR16* Header = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = ConfigHeaderForVariable(Record, &Header, &Size);
  if (EFI_ERROR(Status)) return Status;
  // A name/value store is asked by name alone, so Offset and Width play no part in its request.
  if (IsNameValue(Record)) {
    RECORD_NAME Name = NameOf(Record);
    *Request = Concat(Header, u"&", Name.Text);
    FreePoolAndClear(&Header);
    return *Request != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  Status = AppendOffsetWidth(&Header, &Size, Offset, Width);
  if (EFI_ERROR(Status)) {
    // On failure AppendOffsetWidth leaves the original header in place, and it must be freed here.
    FreePoolAndClear(&Header);
    return Status;
  }
  *Request = Header;
  return EFI_SUCCESS;
}

// Asks the store's owner: Config Routing for a buffer store, the owning
// driver's Config Access for a name/value store. *Results is a bounded
// copy the caller frees.
EFI_STATUS AskOwner(const VARIABLE_RECORD* Record, CHAR16* Request, CHAR16** Results) {
  // Exactly one of the two pointers is set below; a non-null Access later selects the driver's own
  // protocol.
  EFI_HII_CONFIG_ACCESS_PROTOCOL* Access = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Router = nullptr;
  if (IsNameValue(Record)) {
    EFI_HANDLE Driver = nullptr;
    EFI_STATUS Status = ConfigDriverHandle(Record, &Driver);
    if (EFI_ERROR(Status)) return Status;
    VOID* Interface = nullptr;
    Status = gBS->HandleProtocol(Driver, GuidPtr(gEfiHiiConfigAccessProtocolGuid), &Interface);
    if (EFI_ERROR(Status)) return Status;
    Access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(Interface);
    if (Access == nullptr || Access->ExtractConfig == nullptr) return EFI_UNSUPPORTED;
  } else {
    Router = Routing();
    if (Router == nullptr) return EFI_NOT_FOUND;
  }
  // The old value is kept because a read may happen inside another callback, where the flag must
  // still be TRUE afterwards.
  BOOLEAN WasInCallback = gInDriverCallback;
  EFI_STATUS Pushed = CallbackContextPushPop(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Record->HiiHandle)),
                                             VariableIndexOf(Record));
  // Returns before the flag is raised, and without a pop, which would remove the context of an
  // outer call.
  if (EFI_ERROR(Pushed)) return Pushed;
  gInDriverCallback = TRUE;
  EFI_STRING Progress = nullptr;
  EFI_STRING Raw = nullptr;
  EFI_STATUS Status = Access != nullptr ? Access->ExtractConfig(Access, Request, &Progress, &Raw)
                                        : Router->ExtractConfig(Router, Request, &Progress, &Raw);
  // Flag and context are restored before the status is looked at, so each return below leaves them
  // as they were.
  gInDriverCallback = WasInCallback;
  CallbackContextPushPop(nullptr, 0);
  if (EFI_ERROR(Status)) {
    // An owner may hand back a string along with an error.
    PoolFree(Raw);
    return Status;
  }
  if (Raw == nullptr) return EFI_NOT_FOUND;
  *Results = BoundedCopy(Raw);
  // The owner's string is released at once; later parsing uses the bounded copy.
  PoolFree(Raw);
  return *Results != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The value of a buffer store's results, checked against the request.
EFI_STATUS BufferResultValue(const CHAR16* Results, UINTN Offset, UINTN Width, UINT8** Value) {
  // The search for the block begins at the path, past the GUID and name of the header.
  const CHAR16* Path = FindWideSubstring(Results, u"&PATH=");
  UINT64 GotOffset = 0, GotWidth = 0;
  const CHAR16* After = nullptr;
  if (Path == nullptr || !NumberAfter(Path, u"&OFFSET=", &GotOffset, &After) ||
      !NumberAfter(After, u"&WIDTH=", &GotWidth, &After)) {
    return EFI_NOT_FOUND;
  }
  // An answer for another block is refused, since its value would be taken for the requested
  // bytes.
  if (GotOffset != Offset || GotWidth != Width) return EFI_NOT_FOUND;
  const CHAR16* Text = FindWideSubstring(After, u"&VALUE=");
  if (Text == nullptr) return EFI_NOT_FOUND;
  // The 7 skips "&VALUE=". With Width as both limits the buffer has exactly that many bytes.
  return ConfigHexToNewBuffer(Value, Text + 7, Width, Width);
}

// The value of a name/value store's results: "&<name>=" after the header.
EFI_STATUS NameValueResultValue(const CHAR16* Results, const VARIABLE_RECORD* Record, UINTN Width, UINT8** Value) {
  // Starting at the path keeps the key from matching earlier header fields: a store called NAME
  // has the key "&NAME=", which the header contains as well.
  const CHAR16* Path = FindWideSubstring(Results, u"&PATH=");
  RECORD_NAME Name = NameOf(Record);
  CHAR16* Key = Concat(u"&", Name.Text, u"=");
  if (Key == nullptr) return EFI_OUT_OF_RESOURCES;
  const CHAR16* At = Path != nullptr ? FindWideSubstring(Path, Key) : nullptr;
  // The length is taken before Key is freed. At stays valid after that because it points into
  // Results.
  UINTN KeyLength = WideStrLen(Key);
  FreePoolAndClear(&Key);
  if (At == nullptr) return EFI_NOT_FOUND;
  return NameValueHexToBuffer(Value, At + KeyLength, Width);
}

// Sends a configuration through Config Routing with the callback flag set.
EFI_STATUS RouteThrough(CHAR16* Configuration) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Router = Routing();
  if (Router == nullptr) return EFI_NOT_FOUND;
  // Saved and put back for the same reason as in AskOwner: the call may already be inside a
  // callback.
  BOOLEAN WasInCallback = gInDriverCallback;
  gInDriverCallback = TRUE;
  EFI_STRING Progress = nullptr;
  EFI_STATUS Status = Router->RouteConfig(Router, Configuration, &Progress);
  gInDriverCallback = WasInCallback;
  return Status;
}

// Header + "&OFFSET=0&WIDTH=<size>&VALUE=<digits, last byte first>".
CHAR16* BufferWriteRequest(const CHAR16* Header, const UINT8* Data, UINTN Size) {
  // The longest tail is 16 characters up to the width, 16 digits and 7 for "&VALUE=", which makes
  // 39 and a terminator.
  CHAR16 Tail[48];
  FormatWideString(Tail, sizeof Tail / sizeof Tail[0], u"&OFFSET=0&WIDTH=%lx&VALUE=", static_cast<UINT64>(Size));
  UINTN Prefix = WideStrLen(Header) + WideStrLen(Tail);
  // Dividing the limit avoids doubling Size, which could wrap. Each byte takes two digits, so 16
  // bytes add 32 characters.
  if (Size > (kMaxConfigResultChars - Prefix) / 2) return nullptr;
  CHAR16* Text = static_cast<CHAR16*>(PoolAllocZeroed((Prefix + 2 * Size + 1) * sizeof(CHAR16)));
  if (Text == nullptr) return nullptr;
  AppendWideString(Text, Header);
  AppendWideString(Text, Tail);
  UINTN Length = 0;
  // The digits go directly behind the prefix, where the two appends above ended.
  if (EFI_ERROR(BufferToHexString(Text + Prefix, &Length, Data, Size, 2 * Size))) {
    PoolFree(Text);
    return nullptr;
  }
  return Text;
}

// Header + "&<name>=<value>&".
CHAR16* NameValueWriteRequest(const CHAR16* Header, const VARIABLE_RECORD* Record, const UINT8* Data, UINTN Size) {
  CHAR16* Value = nullptr;
  UINTN ValueSize = 0;
  if (EFI_ERROR(ValueToConfigHex(&Value, &ValueSize, Data, Size))) return nullptr;
  RECORD_NAME Name = NameOf(Record);
  CHAR16* Left = Concat(Header, u"&", Name.Text, u"=");
  // Two steps are needed because Concat takes at most four parts.
  CHAR16* Text = Left != nullptr ? Concat(Left, Value, u"&") : nullptr;
  // Both pieces are released whether or not Text was made; a null Text tells the caller of the
  // failure.
  FreePoolAndClear(&Left);
  FreePoolAndClear(&Value);
  return Text;
}

}  // namespace

// Writes "GUID=...&NAME=...&PATH=..." with the three values in hexadecimal. Size is in bytes. When
// it is too small, it receives the size needed and nothing is written, so a caller can ask first
// and then allocate.
EFI_STATUS BuildConfigHeader(CHAR16* Buffer, UINTN* Size, const EFI_GUID* Guid, const CHAR16* Name,
                             EFI_HANDLE DriverHandle) {
  if (Size == nullptr || Guid == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  VOID* Interface = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(DriverHandle, GuidPtr(gEfiDevicePathProtocolGuid), &Interface);
  if (EFI_ERROR(Status)) return Status;
  const auto* Path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Interface);
  UINTN PathSize = DevPathLength(Path);
  // A path without a measurable length cannot identify the driver.
  if (PathSize == 0) return EFI_NOT_FOUND;
  UINTN NameLength = WideStrLen(Name);
  // Counts "GUID=" and 32 digits, "&NAME=" and four digits per character, "&PATH=" and two digits
  // per path byte, and the terminator. A name of 3 characters and a path of 20 bytes give 5 + 32 +
  // 6 + 12 + 6 + 40 + 1 = 102 characters, or 204 bytes.
  UINTN Characters = 5 + 32 + 6 + 4 * NameLength + 6 + 2 * PathSize + 1;
  if (*Size < Characters * sizeof(CHAR16)) {
    *Size = Characters * sizeof(CHAR16);
    return EFI_BUFFER_TOO_SMALL;
  }
  // Tested after the size, so a null Buffer with a small Size still learns the length.
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  CHAR16* At = Buffer;
  MemCopy(At, u"GUID=", 5 * sizeof(CHAR16));
  BufferToConfigHex(At + 5, reinterpret_cast<const UINT8*>(Guid), sizeof(EFI_GUID));
  At += 5 + 32;
  MemCopy(At, u"&NAME=", 6 * sizeof(CHAR16));
  // Counts a terminator behind the name's digits; "&PATH=" then takes its place.
  UINTN NameBytes = (4 * NameLength + 1) * sizeof(CHAR16);
  WideToConfigHex(At + 6, &NameBytes, Name);
  At += 6 + 4 * NameLength;
  MemCopy(At, u"&PATH=", 6 * sizeof(CHAR16));
  BufferToConfigHex(At + 6, reinterpret_cast<const UINT8*>(Path), PathSize);
  return EFI_SUCCESS;
}

EFI_STATUS ConfigDriverHandle(const VARIABLE_RECORD* Record, EFI_HANDLE* DriverHandle) {
  if (Record == nullptr || DriverHandle == nullptr) return EFI_INVALID_PARAMETER;
  // The driver is the one that registered the package list behind the record's HII handle.
  return HiiPackageListDriver(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Record->HiiHandle)), DriverHandle);
}

EFI_STATUS ConfigHeaderForVariable(const VARIABLE_RECORD* Record, CHAR16** Header, UINTN* Size) {
  if (Record == nullptr || Header == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status = ConfigDriverHandle(Record, &Driver);
  if (EFI_ERROR(Status)) return Status;
  RECORD_NAME Name = NameOf(Record);
  EFI_GUID Guid;
  MemCopy(&Guid, &Record->VendorGuid, sizeof Guid);
  // The fixed parts alone take 50 characters, or 100 bytes, so the first call only reports the
  // real size and the second one writes the header.
  UINTN BufferSize = kFirstHeaderSize;
  CHAR16* Buffer = static_cast<CHAR16*>(PoolAllocZeroed(BufferSize));
  if (Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  Status = BuildConfigHeader(Buffer, &BufferSize, &Guid, Name.Text, Driver);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    PoolFree(Buffer);
    Buffer = static_cast<CHAR16*>(PoolAllocZeroed(BufferSize));
    if (Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
    Status = BuildConfigHeader(Buffer, &BufferSize, &Guid, Name.Text, Driver);
  }
  if (EFI_ERROR(Status)) {
    PoolFree(Buffer);
    return Status;
  }
  *Header = Buffer;
  *Size = WideStrSize(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS AppendOffsetWidth(CHAR16** Request, UINTN* Size, UINTN Offset, UINTN Width) {
  if (Request == nullptr || *Request == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  // Exactly enough: 8 + 16 for the offset, 7 + 16 for the width, and the terminator make 48.
  CHAR16 Tail[48];
  FormatWideString(Tail, sizeof Tail / sizeof Tail[0], u"&OFFSET=%lx&WIDTH=%lx", static_cast<UINT64>(Offset),
                   static_cast<UINT64>(Width));
  CHAR16* Longer = Concat(*Request, Tail);
  if (Longer == nullptr) return EFI_OUT_OF_RESOURCES;
  // The old string is freed only once the longer one exists, so after an error the caller still
  // owns a valid *Request.
  PoolFree(*Request);
  *Request = Longer;
  *Size = WideStrSize(Longer);
  return EFI_SUCCESS;
}

EFI_STATUS ConfigResultsCheck(const CHAR16* Results, BOOLEAN NameValue) {
  if (Results == nullptr || CompareWideN(Results, u"GUID=", 5) != 0) return EFI_NOT_FOUND;
  static const CHAR16* const kBufferKeys[] = {u"&NAME=", u"&PATH=", u"&OFFSET=", u"&WIDTH=", u"&VALUE="};
  // A name/value answer has no block fields, so only the name and the path are required.
  UINTN KeyCount = NameValue ? 2 : 5;
  const CHAR16* At = Results + 5;
  for (UINTN I = 0; I < KeyCount; I++) {
    // Each search starts behind the key found before, so the keys must come in this order; other
    // fields may stand between them.
    At = FindWideSubstring(At, kBufferKeys[I]);
    if (At == nullptr) return EFI_NOT_FOUND;
    At += WideStrLen(kBufferKeys[I]);
  }
  return EFI_SUCCESS;
}

// Converts in two passes: the first only measures Text, the second fills a zeroed buffer of at
// least MinSize bytes. A MaxSize of 0 means no limit. For "abcd" with both limits 2, two bytes are
// needed and two are allocated.
EFI_STATUS ConfigHexToNewBuffer(UINT8** Buffer, const CHAR16* Text, UINTN MinSize, UINTN MaxSize) {
  if (Buffer == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Needed = 0;
  EFI_STATUS Status = HexStringToBuffer(nullptr, &Needed, Text, nullptr);
  if (EFI_ERROR(Status) && Status != EFI_BUFFER_TOO_SMALL) return Status;
  if (MaxSize != 0 && Needed > MaxSize) return EFI_BAD_BUFFER_SIZE;
  UINTN Size = Needed > MinSize ? Needed : MinSize;
  // An empty value still gets one byte, so success gives a buffer that can be freed like the
  // others.
  UINT8* Bytes = static_cast<UINT8*>(PoolAllocZeroed(Size == 0 ? 1 : Size));
  if (Bytes == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Written = Size;
  Status = HexStringToBuffer(Bytes, &Written, Text, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Bytes);
    return Status;
  }
  // Releases what *Buffer held before, so it must come in as null or as a pool pointer. After an
  // error the old buffer is untouched.
  PoolFree(*Buffer);
  *Buffer = Bytes;
  return EFI_SUCCESS;
}

EFI_STATUS NameValueHexToBuffer(UINT8** Buffer, const CHAR16* Text, UINTN Size) {
  if (Buffer == nullptr || Text == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  // Values of up to 8 bytes are written as one number; longer ones use the word form read below.
  if (Size <= 8) return ConfigHexToNewBuffer(Buffer, Text, Size, Size);
  UINTN Needed = 0;
  EFI_STATUS Status = HexWordsToBuffer(nullptr, &Needed, Text, nullptr);
  if (EFI_ERROR(Status) && Status != EFI_BUFFER_TOO_SMALL) return Status;
  if (Needed > Size) return EFI_BAD_BUFFER_SIZE;
  // Allocated at full Size, so a text that gives fewer bytes leaves zeros in the rest.
  UINT8* Bytes = static_cast<UINT8*>(PoolAllocZeroed(Size));
  if (Bytes == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Written = Size;
  Status = HexWordsToBuffer(Bytes, &Written, Text, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Bytes);
    return Status;
  }
  PoolFree(*Buffer);
  *Buffer = Bytes;
  return EFI_SUCCESS;
}

// Reads Width bytes at Offset from the store's owner. *Value is set only on success and is then
// the caller's to free; its earlier contents are not released. For a name/value store Offset is
// not used.
EFI_STATUS VariableExtractConfig(VARIABLE_RECORD* Record, VOID** Value, UINTN Offset, UINTN Width) {
  if (Record == nullptr || Value == nullptr || Width == 0) return EFI_INVALID_PARAMETER;
  CHAR16* Request = nullptr;
  EFI_STATUS Status = BuildReadRequest(Record, Offset, Width, &Request);
  if (EFI_ERROR(Status)) return Status;
  CHAR16* Results = nullptr;
  Status = AskOwner(Record, Request, &Results);
  FreePoolAndClear(&Request);
  if (EFI_ERROR(Status)) return Status;
  BOOLEAN NameValue = IsNameValue(Record);
  UINT8* Bytes = nullptr;
  // The shape is checked first, so a text that is no configuration answer is not searched for a
  // value.
  Status = ConfigResultsCheck(Results, NameValue);
  if (!EFI_ERROR(Status)) {
    Status = NameValue ? NameValueResultValue(Results, Record, Width, &Bytes)
                       : BufferResultValue(Results, Offset, Width, &Bytes);
  }
  FreePoolAndClear(&Results);
  if (EFI_ERROR(Status)) return Status;
  *Value = Bytes;
  return EFI_SUCCESS;
}

EFI_STATUS VariableRouteConfig(VARIABLE_RECORD* Record, const VOID* Data, UINTN Offset, UINTN Size) {
  if (Record == nullptr || Data == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  RECORD_NAME Name = NameOf(Record);
  // This one store, matched by name and GUID, is never sent to its driver; the caller gets
  // success.
  if (CompareWide(Name.Text, u"UndiNVData") == 0 &&
      MemCompare(&Record->VendorGuid, &gUndiNvDataGuid, sizeof(EFI_GUID)) == 0) {
    return EFI_SUCCESS;
  }
  CHAR16* Header = nullptr;
  UINTN HeaderSize = 0;
  EFI_STATUS Status = ConfigHeaderForVariable(Record, &Header, &HeaderSize);
  if (EFI_ERROR(Status)) return Status;
  const UINT8* Bytes = static_cast<const UINT8*>(Data);
  // The buffer form states offset 0 and Size as its width, whereas the name/value form carries
  // only the name and the value.
  CHAR16* Configuration = IsNameValue(Record) ? NameValueWriteRequest(Header, Record, Bytes, Size)
                                              : BufferWriteRequest(Header, Bytes, Size);
  FreePoolAndClear(&Header);
  // Null stands for a failed allocation or conversion and also for a buffer too large for the text
  // limit, so all of them report the same status.
  if (Configuration == nullptr) return EFI_OUT_OF_RESOURCES;
  Status = RouteThrough(Configuration);
  FreePoolAndClear(&Configuration);
  return Status;
}
