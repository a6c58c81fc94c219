// What the fake filter mappers hold registered, filter by filter, as the platform's mapper keeps
// it: a record of the filter's name and merit, one line per pin and one per pin type, written in
// one form by both mapper generations (a registration through IFilterMapper2 and the same one made
// call by call through IFilterMapper give the same record). The platform's two mappers share one
// store, so a test may hand one store to fakes of both.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dshow.h"

namespace fakes {

class MapperStore {
 public:
  // Enters `filter` with its first line, replacing any earlier record of it.
  void Enter(const CLSID& filter, const std::string& line);
  // Adds a line to the record of an entered filter; false (and nothing kept) when there is none.
  bool Append(const CLSID& filter, const std::string& line);
  void Remove(const CLSID& filter);
  bool Holds(const CLSID& filter) const;
  // Every record by the filter's GUID text; each line ends with '\n'.
  std::map<std::string, std::string> Records() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> records_;  // guarded by mutex_
};

using SharedMapperStore = std::shared_ptr<MapperStore>;

// Every line of every record, in class order, with the filter's class text in front.
std::string RegistrationsText(const MapperStore& store);
inline SharedMapperStore NewMapperStore() { return std::make_shared<MapperStore>(); }

// The lines of a record, in the form both fakes write.
std::string FilterLine(LPCWSTR name, DWORD merit);
std::string PinLine(LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many, const GUID* connectsToFilter,
                    LPCWSTR connectsToPin);
std::string PinTypeLine(LPCWSTR pin, const GUID* majorType, const GUID* subType);

}  // namespace fakes
