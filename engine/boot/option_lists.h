// The one-of lists of the boot pages built at run time in a question's
// private opcode copy: the platform's languages, the boot options, the
// driver options and the members of the current legacy group, each list
// ended by "Disabled" (except the languages) and an END opcode.
#pragma once

#include "engine/forms/control_record.h"

// The option opcodes the builders write.
constexpr UINT8 kOneOfOptionOpcode = 0x09;
constexpr UINT8 kOptionFlagDefault = 0x11;  // the entry's current choice
constexpr UINT8 kOptionFlagPlain = 0x01;

// Each builder copies the question (ControlExpandOpcodes) and writes its
// options behind it, shaped like the question's first option (its value
// type and width); nothing changes when the question has no option of its
// own or the copy cannot be made. Position is the index of the order entry
// the question edits: the option of that record index (boot and driver
// options, hidden ones counted) or of that group position (legacy
// members) is marked as the default.
VOID BuildBootOptionList(CONTROL_RECORD* Control, UINTN Position);
VOID BuildDriverOptionList(CONTROL_RECORD* Control, UINTN Position);
// The question's variable offset moves to the group's entries inside
// LegacyDevOrder (a one-of only); nothing without a current group.
VOID BuildLegacyMemberOptionList(CONTROL_RECORD* Control, UINTN Position);
// One option per language, valued by its index; the prompt and help move
// into the engine's package with the control.
VOID BuildLanguageOptionList(CONTROL_RECORD* Control);

// Forgets the string ids kept for the boot and driver option names.
VOID FreeOptionStringCaches();
