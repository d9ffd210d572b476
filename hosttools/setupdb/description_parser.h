// Reads a board's setup-database description.
//
// The description is a text file of lines; '#' starts a comment that runs
// to the end of the line, blank lines are ignored. Every other line is one
// statement: a keyword, for indexed lists the index, then key=value words.
// Values are numbers (decimal or 0x hexadecimal), GUIDs in registry form
// (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, braces allowed), names, or texts
// in double quotes. A key may appear once per line (default= excepted).
//
//   database root-formset=<guid>
//       The GUID of the synthetic root formset (required, once).
//   screen [title=<id>] [subtitle=<id>] [third-line=<id>]
//       String ids of the text screen's defaults (3, 4 and 22 by default).
//   class <index> guid=<guid> [class=<n>] [subclass=<n>] [package-length=<n>]
//       A formset-class record. Class 0 is the root formset's; from index 1
//       on, package-length is the formset's forms package length at build
//       time (the engine parses a formset again when it differs).
//   variable <index> name=<name> guid=<guid> size=<n> [attributes=<attr>]
//            [varstore=<n>] [flags=<flags>]
//       A variable record. <name> has at most 39 characters. <attr> is a
//       number or nv|bs|rt joined by '|'; <flags> a number or efi,
//       name-value, not-stored, memory-only joined by '|'.
//   page <index> class=<n> [form=<n>] [title=<id>] [parent=<page>] [flags=<n>]
//       A page record; page 0 is the synthetic root page.
//   control page=<page> type=<type> [var=<index>] [question=<id>]
//           [prompt=<id>] [help=<id>] [dest=<page>] [target-question=<id>]
//           [device-path-string=<id>] [flags=<n>] [opcode=<n>]
//           [condition=<n>] [skipped-scopes=<n>] [width=<n>]
//           [mfg=<value>] [std=<value>] [default=<store>:<value>]...
//       A control record of a page, in form order. <type> is a number or
//       none, goto, label, text, date, time, one-of, subtitle,
//       inconsistent-if, checkbox, numeric, password, menu, ordered-list,
//       string, no-submit-if, action, reset-button, rule, goto-formset,
//       marked-checkbox. Defaults are width bytes: a number (stored
//       little-endian, width 8 at most) or bytes:<hex digits> in memory
//       order. opcode and condition are offsets in the formset's forms
//       package (the loader turns them into addresses).
//   special <index> guid=<guid> [files="<a>|<b>"] [flags=<n>] [kind=<n>]
//       A special-control record of the GUID-keyed list.
//
// Indexed lists are given in index order from 0 without gaps: the indices
// are the positions the engine addresses them by.
#pragma once

#include <string>

#include "hosttools/setupdb/setup_description.h"

namespace setupdb {

// Parses text into *out (replaced only on success); false with *error set
// to "line N: ..." otherwise. Cross references (page classes, control
// pages, variables and destinations) are checked as well.
bool ParseDescription(const std::string& text, Description* out, std::string* error);

}  // namespace setupdb
