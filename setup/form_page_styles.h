// The style tables of the Advanced frame's form area, authored for 1024 x
// 768: the tab bar and its tabs, the form pages, and the question rows
// with every row kind the question rows and the form page builder make
// (prompts, values of each question kind, subtitles, texts, separators,
// the REF arrow and the back row).
#pragma once

#include "setup/style_table.h"

// The form pages' table (applied to each page node when it is built): the
// page, its background and its question list, then the question rows'
// runs. Fetching either table that holds the question rows sets their
// prompts' minimum height for the current screen scale.
const STYLE_TABLE_ENTRY* FormPageStyleTable();
// The tab bar's table (applied to the tab bar when the tabs are built).
const STYLE_TABLE_ENTRY* FormTabStyleTable();
// The question rows' runs alone (a question list outside the form area
// styled again after a rebuild): every row kind, prompt, text and value
// the question rows have.
const STYLE_TABLE_ENTRY* QuestionStyleTable();
