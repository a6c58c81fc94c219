// A class table for registration tests: a module handle and rows held by value.
#pragma once

#include <vector>

#include "module/server_table.h"

namespace fakes {

class ServerTableValue final : public ServerTable {
 public:
  ServerTableValue(HMODULE module, std::vector<ServerRow> rows) : module_(module), rows_(std::move(rows)) {}
  HMODULE Module() const override { return module_; }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  ServerRow Row(int index) const override { return rows_[static_cast<size_t>(index)]; }

 private:
  HMODULE module_;
  std::vector<ServerRow> rows_;
};

}  // namespace fakes
