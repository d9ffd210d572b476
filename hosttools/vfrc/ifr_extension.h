// The Velk extension records of the forms compiler: EFI_IFR_GUID records
// under one GUID of ours that carry labels (where a driver inserts records at
// run time) and the form set's class and subclass. Header-only, free of the
// standard library, so the driver may read the records too.
#pragma once

#include "uefi/hii/ifr.h"

inline constexpr EFI_GUID gVelkIfrExtensionGuid = {
    0x4901A422, 0x6034, 0x4617, {0x92, 0xC5, 0x0A, 0xB8, 0x06, 0x1F, 0x11, 0xD1}};

// VELK_IFR_EXTENSION.ExtendOpCode.
constexpr UINT8 VELK_IFR_EXTEND_OP_LABEL = 0x00;
constexpr UINT8 VELK_IFR_EXTEND_OP_CLASS = 0x03;  // the codes the setup engine reads
constexpr UINT8 VELK_IFR_EXTEND_OP_SUBCLASS = 0x04;

#pragma pack(push, 1)
// A label (Value is its number), a class or a subclass (Value is it).
struct VELK_IFR_EXTENSION {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;  // gVelkIfrExtensionGuid
  UINT8 ExtendOpCode;
  UINT16 Value;
};
#pragma pack(pop)

static_assert(sizeof(VELK_IFR_EXTENSION) == 21, "Velk IFR extension record");
