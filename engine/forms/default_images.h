// The two default images of the setup variables (manufacturing and
// standard): built from the stored values, the controls' defaults and the
// platform's "StdDefaults" / "MfgDefaults" record stores, then the default
// boot, driver and legacy orders; and the defaults of pages added at run
// time.
#pragma once

#include "engine/forms/nvar_store.h"
#include "engine/forms/variable_cache.h"

inline constexpr EFI_GUID gDefaultsStoreVariableGuid = {
    0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
inline constexpr CHAR16 kStdDefaultsVariableName[] = u"StdDefaults";
inline constexpr CHAR16 kMfgDefaultsVariableName[] = u"MfgDefaults";
inline constexpr EFI_GUID gDefaultBootOrderGuid = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
inline constexpr EFI_GUID gDefaultDriverOrderGuid = {
    0xDE788BED, 0xB6E2, 0x4290, {0xBD, 0xC8, 0x2A, 0xBB, 0x65, 0xD6, 0x21, 0x78}};
inline constexpr EFI_GUID gDefaultLegacyDevOrderGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};

// The stored platform language as the last default build found it (kept
// for the discard of changes); null when it could not be read.
extern VOID* gStoredLanguageCopy;
extern UINTN gStoredLanguageCopySize;

// Builds both images, empties their boot, legacy and driver orders, keeps
// the stored language, takes "DefaultBootOrder", "DefaultDriverOrder" and
// the mapped "DefaultLegacyDevOrder" into the standard image and runs
// ENGINE_HOOK_DEFAULT_ORDERS.
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES  As LoadDefaultImagesFromStores.
EFI_STATUS LoadDefaultImages();

// Builds gStdDefaultValues and gMfgDefaultValues (old ones freed): the
// stored values, then every question's defaults at its offset, then the
// record stores.
// @retval EFI_SUCCESS           Built.
// @retval EFI_OUT_OF_RESOURCES  An array could not be allocated (no image is
//                               left); images that failed stay short.
EFI_STATUS LoadDefaultImagesFromStores();

// Overlays the store's value of variable Index on Entry; the password
// fields of the engine's variable are kept. Nothing for a variable the
// store lacks.
VOID NvarStoreApplyVariable(UINTN Index, const NVAR_STORE* Store, VARIABLE_CACHE_ENTRY* Entry);

// Writes the defaults of the controls of Page into both images; for
// variables above FirstNewIndex the standard default also goes into the
// current values.
VOID PageCopyDefaultsToCaches(UINTN Page, UINTN FirstNewIndex);

// Password fields of the engine's variable that defaults never change.
constexpr UINTN kEngineStatePasswordBytes = 80;
constexpr UINTN kEngineStateSize = 81;
