// EFI_RNG_PROTOCOL: the platform's random number generator. GetRNG fills a
// buffer with random bytes of the algorithm asked for (null: the
// generator's default algorithm).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiRngProtocolGuid = {
    0x3152BCA5, 0xEADE, 0x433D, {0x86, 0x2E, 0xC0, 0x1C, 0xDC, 0x29, 0x1F, 0x44}};

typedef EFI_GUID EFI_RNG_ALGORITHM;

struct EFI_RNG_PROTOCOL;

/// Lists the algorithms the generator supports.
/// @retval EFI_BUFFER_TOO_SMALL  *RNGAlgorithmListSize is set to the size needed.
typedef EFI_STATUS(EFIAPI* EFI_RNG_GET_INFO)(IN EFI_RNG_PROTOCOL* This, IN OUT UINTN* RNGAlgorithmListSize,
                                              OUT EFI_RNG_ALGORITHM* RNGAlgorithmList);

/// Fills RNGValue with RNGValueLength random bytes.
/// @retval EFI_UNSUPPORTED   The algorithm is not supported.
/// @retval EFI_DEVICE_ERROR  No random value could be produced.
typedef EFI_STATUS(EFIAPI* EFI_RNG_GET_RNG)(IN EFI_RNG_PROTOCOL* This, IN EFI_RNG_ALGORITHM* RNGAlgorithm OPTIONAL,
                                             IN UINTN RNGValueLength, OUT UINT8* RNGValue);

struct EFI_RNG_PROTOCOL {
  EFI_RNG_GET_INFO GetInfo;
  EFI_RNG_GET_RNG GetRNG;
};
