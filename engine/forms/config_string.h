// HII configuration strings of the setup variables that their drivers own:
// the configuration header of a store (GUID, name and the owning driver's
// device path), the read and write requests of buffer and name/value
// stores, the check and conversion of the results, and the two routines
// that read a slice of such a store and hand it a whole new value.
#pragma once

#include "engine/forms/variable_record.h"

// Longest configuration text taken from a driver, in characters; a longer
// one (or one without terminator within it) is refused.
constexpr UINTN kMaxConfigResultChars = 0x40000;

// The header "GUID=...&NAME=...&PATH=..." into Buffer (*Size bytes).
// @retval EFI_SUCCESS           Buffer holds the terminated header.
// @retval EFI_BUFFER_TOO_SMALL  *Size is the bytes needed; nothing written.
// @retval EFI_INVALID_PARAMETER A pointer is null.
// @retval other                 The driver handle has no device path.
EFI_STATUS BuildConfigHeader(CHAR16* Buffer, UINTN* Size, const EFI_GUID* Guid, const CHAR16* Name,
                             EFI_HANDLE DriverHandle);
// The driver handle that published Record's package list.
EFI_STATUS ConfigDriverHandle(const VARIABLE_RECORD* Record, EFI_HANDLE* DriverHandle);
// A new header for Record's store (*Header, the caller frees it) with its
// size in bytes.
EFI_STATUS ConfigHeaderForVariable(const VARIABLE_RECORD* Record, CHAR16** Header, UINTN* Size);

// Appends "&OFFSET=%x&WIDTH=%x" to *Request (a pool string, replaced by a
// new one); *Size is the new size in bytes.
EFI_STATUS AppendOffsetWidth(CHAR16** Request, UINTN* Size, UINTN Offset, UINTN Width);

// EFI_SUCCESS when Results begins with "GUID=" and holds "&NAME=" and
// "&PATH=" in this order, and, unless NameValue, "&OFFSET=", "&WIDTH=" and
// "&VALUE=" after them; else EFI_NOT_FOUND.
EFI_STATUS ConfigResultsCheck(const CHAR16* Results, BOOLEAN NameValue);

// The hexadecimal number after Key (searched for from From); *After is
// the character behind its digits. FALSE when the key is missing or its
// digits are not a number of at most 64 bits.
BOOLEAN NumberAfter(const CHAR16* From, const CHAR16* Key, UINT64* Value, const CHAR16** After);

// The hex digits at Text as one number into a new buffer (*Buffer; an old
// one is freed) of at least MinSize bytes.
// @retval EFI_BAD_BUFFER_SIZE   More digits than MaxSize bytes hold (0: no bound).
EFI_STATUS ConfigHexToNewBuffer(UINT8** Buffer, const CHAR16* Text, UINTN MinSize, UINTN MaxSize);
// A name/value store's value: up to 8 bytes as a number, wider as 16-bit
// characters, into a new buffer of Size bytes.
// @retval EFI_BAD_BUFFER_SIZE   The digits do not fit Size bytes.
EFI_STATUS NameValueHexToBuffer(UINT8** Buffer, const CHAR16* Text, UINTN Size);

// Reads Width bytes at Offset of a routed store into a new buffer *Value
// (exactly Width bytes). A buffer store is read through Config Routing, a
// name/value store from its owning driver's Config Access.
// @retval EFI_NOT_FOUND         The results lack a key or do not answer
//                               the request (other offset or width).
// @retval EFI_BAD_BUFFER_SIZE   The value is wider than asked for.
// @retval other                 A missing protocol, handle or path; the
//                               driver's status.
EFI_STATUS VariableExtractConfig(VARIABLE_RECORD* Record, VOID** Value, UINTN Offset, UINTN Width);
// Hands the whole new value of a routed store (Size bytes from offset 0;
// Offset is not used) to its owner through Config Routing. The network
// driver's "UndiNVData" store is never routed.
EFI_STATUS VariableRouteConfig(VARIABLE_RECORD* Record, const VOID* Data, UINTN Offset, UINTN Size);

inline constexpr EFI_GUID gUndiNvDataGuid = {0xA31ABB16, 0xC627, 0x475B, {0x98, 0x8E, 0x7E, 0xE0, 0x77, 0x67, 0x40, 0xF3}};
