// What the expression evaluator takes from other parts of the forms
// engine: the device-path text of a page's driver (page_device_path.h) and
// the formset table of the formset loader.
#pragma once

#include "engine/forms/formset_loader.h"
#include "engine/forms/page_device_path.h"
