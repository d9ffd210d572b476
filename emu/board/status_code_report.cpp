// Decoding and formatting of status code reports: see status_code_report.h.
#include "emu/board/status_code_report.h"

#include <cstdio>
#include <cstring>

#include "emu/core/recorder.h"

namespace emu {
namespace {

// What the string payload needs after the common header: the string type
// and, at its natural alignment, the string pointer.
constexpr size_t kStringPayloadNeeded =
    offsetof(EFI_STATUS_CODE_STRING_DATA, String) + sizeof(void*) - sizeof(EFI_STATUS_CODE_DATA);
// A token payload holds an HII handle and a string id, so it needs more room than a single
// pointer: with 8-byte pointers and the standard layouts, 20 bytes against 12.
constexpr size_t kTokenPayloadNeeded = offsetof(EFI_STATUS_CODE_STRING_DATA, String) +
                                       sizeof(EFI_STATUS_CODE_STRING_TOKEN) - sizeof(EFI_STATUS_CODE_DATA);

// Leaves the report's text and token unset when the payload does not fit; the caller has already
// matched the data type GUID.
void DecodeString(const EFI_STATUS_CODE_DATA* data, StatusCodeReport* r) {
  // Size counts the bytes after the header. The header size must match exactly because the cast
  // below expects the payload at a fixed offset.
  if (data->HeaderSize != sizeof(EFI_STATUS_CODE_DATA) || data->Size < kStringPayloadNeeded) return;
  const auto* s = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(data);
  switch (s->StringType) {
    case EfiStringAscii:
      // strnlen stops at the limit, so a string without a terminator is cut at 1024 characters.
      if (s->String.Ascii) r->Text.assign(s->String.Ascii, strnlen(s->String.Ascii, kStatusCodeMaxStringChars));
      break;
    case EfiStringUnicode:
      if (s->String.Unicode) r->Text = Utf16ToUtf8(s->String.Unicode, kStatusCodeMaxStringChars);
      break;
    case EfiStringToken:
      // The check at the top covers only a pointer, so the larger token form is checked again.
      if (data->Size >= kTokenPayloadNeeded) {
        r->HasToken = true;
        r->Token = s->String.Hii.Token;
      }
      break;
    default:
      break;
  }
}

}  // namespace

StatusCodeReport DecodeStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, uint32_t instance,
                                  const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data) {
  StatusCodeReport r;
  r.Type = type;
  r.Value = value;
  r.Instance = instance;
  if (callerId) {
    r.HasCaller = true;
    r.Caller = *callerId;
  }
  // A longer header still has the common fields, so its type and size are recorded, though
  // DecodeString then takes no text from it.
  if (data && data->HeaderSize >= sizeof(EFI_STATUS_CODE_DATA)) {
    r.HasData = true;
    r.DataType = data->Type;
    r.DataSize = data->Size;
    if (data->Type == gEfiStatusCodeDataTypeStringGuid) DecodeString(data, &r);
  }
  return r;
}

std::string StatusCodeTypeName(EFI_STATUS_CODE_TYPE type) {
  // The mask drops the severity bits, so errors of different severity share one name.
  switch (type & EFI_STATUS_CODE_TYPE_MASK) {
    case EFI_PROGRESS_CODE: return "progress";
    case EFI_ERROR_CODE: return "error";
    case EFI_DEBUG_CODE: return "debug";
    default: return "type-" + std::to_string(type & EFI_STATUS_CODE_TYPE_MASK);
  }
}

std::string FormatStatusCode(const StatusCodeReport& r) {
  std::string kind = StatusCodeTypeName(r.Type);
  if ((r.Type & EFI_STATUS_CODE_TYPE_MASK) == EFI_ERROR_CODE) {
    switch (r.Type & EFI_STATUS_CODE_SEVERITY_MASK) {
      case EFI_ERROR_MINOR: kind += "(minor)"; break;
      case EFI_ERROR_MAJOR: kind += "(major)"; break;
      case EFI_ERROR_UNRECOVERED: kind += "(unrecovered)"; break;
      case EFI_ERROR_UNCONTAINED: kind += "(uncontained)"; break;
      // An unlisted severity leaves plain "error".
      default: break;
    }
  }
  // The longest head, with "error(unrecovered)" and a ten-digit instance, takes 54 characters.
  // Caller and text are appended to the string afterwards, so this buffer does not limit them.
  char head[96];
  snprintf(head, sizeof head, "[status] %s 0x%08X inst %u", kind.c_str(), r.Value, r.Instance);
  std::string line = head;
  if (r.HasCaller) line += " from " + GuidToString(r.Caller);
  if (!r.Text.empty()) line += ": " + r.Text;
  if (r.HasToken) line += ": string #" + std::to_string(r.Token);
  return line;
}

}  // namespace emu
