// Registers or unregisters a class table: COM server keys for every row, and the filter mapper
// entry for every row that carries filter setup data.
//   registering:    server keys first, then the filter mapper; a failure of the keys stops it.
//   unregistering:  the filter mapper first, then the server keys, which stay when the mapper failed.
// IFilterMapper2 is used when it can be created, else IFilterMapper. A failed filter registration
// leaves the keys already written in place.
#pragma once

#include "module/server_table.h"

HRESULT RegisterModule(const ServerTable& table, BOOL registering);
