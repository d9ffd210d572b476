// The engine's wide formatter: printf-like formatting into UTF-16 buffers,
// bounded (FormatWideString) and unbounded (WideFormat), both over
// WideFormatList. The variadic entries use the UEFI calling convention, so
// their argument lists are EFI_VA_LISTs.
//
// Conversions: '%', an optional '0' (pad with zeros), an optional width
// (digits, or '*' for the next argument as an int), optional 'l' (64-bit),
// then one of
//   s  UTF-16 string          S, a  ASCII string (bytes widen as Latin-1)
//   c  one 16-bit character   g, G  a GUID (EFI_GUID*), lower / upper case
//   r  the name of an EFI_STATUS, else "Status Code(%X)"
//   d, i  signed decimal      u  unsigned decimal
//   x, X  hexadecimal, lower / upper case      p  64-bit upper-case hex
// Width pads numbers on the left; strings, characters, GUIDs and status
// names ignore it. "%%" gives '%'; any other conversion character is copied
// by itself. A null string or GUID prints as "(null)".
#pragma once

#include "uefi/uefi_base.h"

// Formats into Buffer. Count is the buffer's size in characters with the
// terminator: at most Count - 1 characters are written and the result is
// always terminated. Count 0 means no bound. Returns the characters written
// without the terminator, or -1 for a missing buffer or format.
INTN WideFormatList(CHAR16* Buffer, UINTN Count, const CHAR16* Format, EFI_VA_LIST Args);

// Bounded: never writes past Count characters, whatever the arguments; with
// Count 0 nothing is written and 0 is returned.
INTN EFIAPI FormatWideString(CHAR16* Buffer, UINTN Count, const CHAR16* Format, ...);

// Unbounded: Buffer must hold the whole result.
INTN EFIAPI WideFormat(CHAR16* Buffer, const CHAR16* Format, ...);
