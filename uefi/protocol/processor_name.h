// PROCESSOR_NAME_PROTOCOL: hands out a record that holds the processor's
// ASCII name at byte 16 (terminated within the record's Name field).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gProcessorNameProtocolGuid = {
    0xF109F361, 0x370C, 0x4D9C, {0xB1, 0xAB, 0x7C, 0xA2, 0xD4, 0xC8, 0xB3, 0xFF}};

constexpr UINTN PROCESSOR_NAME_LENGTH = 64;

struct PROCESSOR_NAME_RECORD {
  UINT64 Reserved[2];
  CHAR8 Name[PROCESSOR_NAME_LENGTH];
};

struct PROCESSOR_NAME_PROTOCOL;

/**
  The record of processor Index (0 is the boot processor).

  @retval EFI_SUCCESS    *Record points at the provider's record.
  @retval EFI_NOT_FOUND  No such processor.
**/
typedef EFI_STATUS(EFIAPI* PROCESSOR_NAME_GET_RECORD)(IN PROCESSOR_NAME_PROTOCOL* This, IN UINTN Index,
                                                      OUT PROCESSOR_NAME_RECORD** Record);

struct PROCESSOR_NAME_PROTOCOL {
  PROCESSOR_NAME_GET_RECORD GetRecord;
};
