// The style tables of the Advanced frame's form area, authored for 1024 x
// 768: the tab bar and its tabs, and the form pages with every row kind
// the form page builder makes (prompts, values of each question kind,
// subtitles, texts, separators, the REF arrow and the back row).
#pragma once

#include "setup/style_table.h"

// The form pages' table (applied to each page node when it is built).
const STYLE_TABLE_ENTRY* FormPageStyleTable();
// The tab bar's table (applied to the tab bar when the tabs are built).
const STYLE_TABLE_ENTRY* FormTabStyleTable();
