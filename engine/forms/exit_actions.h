// The exit actions of setup: write every edited value to its store with
// the boot and driver orders, throw the edits away, put a default image
// into the current values, and leave without saving. Other drivers hear
// of each moment through the signal GUIDs below and the engine hooks.
#pragma once

#include "engine/forms/message_template.h"
#include "engine/forms/variable_cache.h"

// A save is about to write the variables.
inline constexpr EFI_GUID gSaveStartingSignalGuid = {
    0xF7AE935C, 0xE0CF, 0x42C6, {0xA6, 0x34, 0xE9, 0x2D, 0x73, 0xAE, 0xB1, 0x07}};
// The boot order or the legacy device order written by a save differs
// from the stored one.
inline constexpr EFI_GUID gBootOrderChangedSignalGuid = {
    0x1B6BC809, 0xC986, 0x4937, {0x93, 0x4F, 0x1E, 0xA5, 0x86, 0x22, 0xFE, 0x50}};
// A save has finished.
inline constexpr EFI_GUID gSaveFinishedSignalGuid = {
    0xD84BEFF0, 0x159A, 0x4B60, {0x9A, 0xB9, 0xAC, 0x5C, 0x47, 0x4B, 0xD3, 0xB1}};
// Changes were discarded.
inline constexpr EFI_GUID gChangesDiscardedSignalGuid = {
    0xAD138458, 0xC1BF, 0x4D2A, {0xA8, 0x06, 0x6D, 0xFD, 0xA0, 0x04, 0x02, 0x4F}};
// Default values were loaded.
inline constexpr EFI_GUID gDefaultsLoadedSignalGuid = {
    0x855FBEB3, 0x0535, 0x4A69, {0x9B, 0x6C, 0x2A, 0x90, 0xE5, 0x73, 0x97, 0x07}};

// The devices of disabled legacy group members, as device paths one after
// the other.
inline constexpr EFI_GUID gDisabledDevsVariableGuid = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
inline constexpr CHAR16 kDisabledDevsVariableName[] = u"DisabledDevs";

// Writes every cached variable to its store: the reset flag first when a
// reset is due, BootOrder and DriverOrder with the placeholders of
// disabled entries replaced by the options' numbers and every option's
// attributes rewritten, the legacy device order, then every other
// variable. A store that fails does not stop the save; the after-save hook
// and signal run in every case.
// Template (optional) asks first; any answer but 0, or a refused submit
// check, saves nothing.
// *StoreStatus (optional): EFI_SUCCESS when every store took its value,
// else the first failure (the values that failed stay unsaved).
// Returns TRUE when the save ran.
BOOLEAN SaveChanges(const MESSAGE_TEMPLATE* Template, EFI_STATUS* StoreStatus = nullptr);

// SaveChanges with the "Save & reset" box; when saved, gChangesSaved and
// gResetOnExit are set.
BOOLEAN SaveChangesAndReset(EFI_STATUS* StoreStatus = nullptr);

// Writes "LegacyDevOrder" from the cached entry of variable 8 in the order
// of the stored BootOrder, marks the members of each group that were
// disabled with their BBS index and the high byte 0xFF, and writes the
// devices of those members to "DisabledDevs" (deleted when there is none).
// The cached entry takes the new group order and keeps its placeholders.
// @retval EFI_SUCCESS  Written (or nothing to write: no BootOrder or no
//                      cached order).
// @retval other        The first store that failed.
EFI_STATUS SaveLegacyDevOrder(VARIABLE_CACHE_ENTRY* Entry);

// Reads every value again from its store. Confirm asks "Load Previous
// Values?" first and returns any answer but 0. The pending reset survives
// only when changes were saved in this session.
// Returns the status of the discard signal.
EFI_STATUS DiscardChanges(BOOLEAN Confirm);

// Puts the values of DefaultImage (one entry per variable) into the
// current values question by question. A question whose driver sets its
// own default is left to the driver; the language, the user-defaults
// image and the engine's bookkeeping variables (6, 9, 10, 13, 15, 24, 25)
// are never touched. A current value shorter than the slice grows to the
// default image's size (zero-filled) first. A reset is due afterwards.
// Template (optional) asks first; any answer but 0 changes nothing.
VOID LoadDefaultValues(const VARIABLE_CACHE_ENTRY* DefaultImage, const MESSAGE_TEMPLATE* Template);

// Asks "Quit without saving?"; on 0 discards (without asking), keeps the
// pending reset only after a save, clears gChangesSaved and returns TRUE.
BOOLEAN ExitWithoutSaving();
