// Everything of the filter model that the module and its tests use: records, constants,
// identifiers and interfaces.
#pragma once

#include "dshow_guids.h"
#include "dshow_interfaces.h"
#include "dshow_types.h"
