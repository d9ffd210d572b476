// GUIDs in their registry text form, 8-4-4-4-12 hex digits, to and from
// EFI_GUID.
#pragma once

#include <string>

#include "uefi/uefi_base.h"

namespace fvbuild {

// False when text is not a GUID in registry form (braces allowed).
bool ParseGuid(const std::string& text, EFI_GUID* out);
std::string GuidText(const EFI_GUID& g);

}  // namespace fvbuild
