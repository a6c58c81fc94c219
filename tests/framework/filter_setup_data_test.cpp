// The two walks that hand a setup record to a filter mapper, over the parser filter's record, whose
// every field is checked as the mappers receive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/filter_setup_data.h"
#include "identifiers/pcm_identifiers.h"
#include "module/pcm_filter_setup_data.h"
#include "tests/support/fake_filter_mapper.h"
#include "tests/support/fake_filter_mapper2.h"

namespace {

using fakes::ComRef;

// Runs RegisterWithFilterMapper and RegisterWithFilterMapper2 over PcmStreamFilterSetupData
// against fake mappers that record their calls and give scripted answers. A test scripts an
// answer, makes the walk with TRUE to register or FALSE to unregister, and compares the walk's
// result with the recorded calls. The first mapper receives the record piece by piece, the second
// as one registration. This constant, 0x80070002, is the one failure that both walks turn into
// S_OK while registering.
const HRESULT kNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Keeps the call order, so one vector comparison checks the sequence and the number of calls and
// shows the whole list when it fails.
std::vector<std::string> Methods(const std::vector<fakes::MapperCall>& calls) {
  std::vector<std::string> methods;
  for (const fakes::MapperCall& call : calls) methods.push_back(call.method);
  return methods;
}

TEST(FilterMapperWalk, RegisteringRemovesTheOldEntryThenEntersFilterPinsAndTypesInOrder) {
  for (HRESULT unregisterAnswer : {S_OK, kNotRegistered, E_FAIL}) {
    // A fresh log and mapper for each answer, so the six calls expected below come from a single
    // walk.
    fakes::SharedLog log = fakes::NewLog();
    ComRef<fakes::FakeFilterMapper> mapper(new fakes::FakeFilterMapper(log));
    mapper->unregisterFilter.SetDefault(unregisterAnswer);
    EXPECT_EQ(S_OK, RegisterWithFilterMapper(&PcmStreamFilterSetupData, mapper.get(), TRUE))
        << "the removal's answer is ignored: " << fakes::HexResult(unregisterAnswer);

    const std::vector<fakes::MapperCall> calls = mapper->Calls();
    // ASSERT, because the checks below index up to calls[5] and a shorter list would be read past
    // its end.
    ASSERT_EQ((std::vector<std::string>{"UnregisterFilter", "RegisterFilter", "RegisterPin", "RegisterPinType",
                                        "RegisterPin", "RegisterPinType"}),
              Methods(calls));
    // Pins and types are separate calls, so each one has to repeat the filter's CLSID to be tied
    // to it.
    for (const fakes::MapperCall& call : calls) EXPECT_EQ(CLSID_PcmStreamFilter, call.filter) << call.method;
    EXPECT_EQ(std::u16string(u"Velmora LPCM Parser"), calls[1].name);
    EXPECT_EQ(MERIT_DO_NOT_USE, calls[1].merit) << "graph building must not pick the parser by itself";
    // The parser's record as the mapper receives it: an input of any major type and the LPCM
    // stream subtype, an audio output, each naming the other; none rendered, optional or many, and
    // "any filter" arrives as GUID_NULL.
    struct PinCase {
      const char16_t* name;
      BOOL output;
      const char16_t* connectsToPin;
      GUID major, sub;
    };
    const PinCase pins[] = {{u"Input", FALSE, u"Output", GUID_NULL, MEDIASUBTYPE_LpcmStream},
                            {u"Output", TRUE, u"Input", MEDIATYPE_Audio, GUID_NULL}};
    // After the removal and the filter come pairs of pin and type: p = 0 reads calls[2] and
    // calls[3], p = 1 reads calls[4] and calls[5]. This holds only while each pin has exactly one
    // type.
    for (size_t p = 0; p < 2; ++p) {
      const fakes::MapperCall& pin = calls[2 + 2 * p];
      const fakes::MapperCall& type = calls[3 + 2 * p];
      EXPECT_EQ(std::u16string(pins[p].name), pin.name);
      EXPECT_EQ(pins[p].output, pin.output) << "pin " << p;
      EXPECT_EQ(FALSE, pin.rendered) << "pin " << p;
      EXPECT_EQ(FALSE, pin.zero) << "pin " << p;
      EXPECT_EQ(FALSE, pin.many) << "pin " << p;
      EXPECT_EQ(GUID_NULL, pin.connectsToFilter) << "pin " << p;
      EXPECT_EQ(std::u16string(pins[p].connectsToPin), pin.connectsToPin);
      // A type call refers to its pin by name, so this must equal the name given in the
      // RegisterPin call just before it.
      EXPECT_EQ(std::u16string(pins[p].name), type.name);
      EXPECT_EQ(pins[p].major, type.majorType) << "pin " << p;
      EXPECT_EQ(pins[p].sub, type.subType) << "pin " << p;
    }
  }
}

TEST(FilterMapperWalk, AFailureEndsTheWalkExceptTheMappersNotRegistered) {
  struct Case {
    const char* name;
    // A pointer to member picks the mapper method that gives the scripted answer, so one loop
    // serves all three registering methods.
    fakes::AnswerScript fakes::FakeFilterMapper::*script;
    // Counts from 1 and only the calls of the chosen method, not those of the whole walk.
    size_t callNumber;
    HRESULT answer;
    HRESULT result;
    // Includes the removal and the refused call itself. For the second pin that is removal,
    // filter, pin, type, pin: 5.
    size_t callsMade;
  };
  // The first three rows stop at the refused call and return its answer unchanged. In the last two
  // the walk goes on to all 6 calls and returns S_OK, even when the not-registered answer comes
  // from the final call.
  const Case cases[] = {
      {"filter refused", &fakes::FakeFilterMapper::registerFilter, 1, E_FAIL, E_FAIL, 2},
      {"second pin refused", &fakes::FakeFilterMapper::registerPin, 2, E_OUTOFMEMORY, E_OUTOFMEMORY, 5},
      {"first type refused", &fakes::FakeFilterMapper::registerPinType, 1, E_INVALIDARG, E_INVALIDARG, 4},
      {"not registered midway", &fakes::FakeFilterMapper::registerPin, 1, kNotRegistered, S_OK, 6},
      {"not registered last", &fakes::FakeFilterMapper::registerPinType, 2, kNotRegistered, S_OK, 6},
  };
  for (const Case& c : cases) {
    fakes::SharedLog log = fakes::NewLog();
    ComRef<fakes::FakeFilterMapper> mapper(new fakes::FakeFilterMapper(log));
    (mapper.get()->*c.script).SetNth(c.callNumber, c.answer);
    EXPECT_EQ(c.result, RegisterWithFilterMapper(&PcmStreamFilterSetupData, mapper.get(), TRUE)) << c.name;
    EXPECT_EQ(c.callsMade, mapper->Calls().size()) << c.name;
  }
}

// A filter the mapper does not know is no error: a row of registration_repeat_test.
TEST(FilterMapperWalk, UnregisteringMakesOneCallAndAnswersTheMappersResult) {
  // Here the removal is the whole job, so E_FAIL is returned, while a registering walk drops the
  // same answer.
  for (HRESULT answer : {S_OK, E_FAIL}) {
    fakes::SharedLog log = fakes::NewLog();
    ComRef<fakes::FakeFilterMapper> mapper(new fakes::FakeFilterMapper(log));
    mapper->unregisterFilter.SetDefault(answer);
    EXPECT_EQ(answer, RegisterWithFilterMapper(&PcmStreamFilterSetupData, mapper.get(), FALSE));
    EXPECT_EQ((std::vector<std::string>{"UnregisterFilter"}), Methods(mapper->Calls()));

    ComRef<fakes::FakeFilterMapper2> mapper2(new fakes::FakeFilterMapper2(log));
    mapper2->unregisterFilter.SetDefault(answer);
    EXPECT_EQ(answer, RegisterWithFilterMapper2(&PcmStreamFilterSetupData, mapper2.get(), FALSE));
    // ASSERT guards the index on the next line.
    ASSERT_EQ(1u, mapper2->Calls().size());
    EXPECT_EQ("UnregisterFilter", mapper2->Calls()[0].method);
  }
}

TEST(FilterMapperWalk, ANullRecordMakesNoCall) {
  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakeFilterMapper> mapper(new fakes::FakeFilterMapper(log));
  ComRef<fakes::FakeFilterMapper2> mapper2(new fakes::FakeFilterMapper2(log));
  // S_FALSE tells the caller that there was nothing to do, in either direction, without reporting
  // a failure.
  for (BOOL registering : {TRUE, FALSE}) {
    EXPECT_EQ(S_FALSE, RegisterWithFilterMapper(nullptr, mapper.get(), registering));
    EXPECT_EQ(S_FALSE, RegisterWithFilterMapper2(nullptr, mapper2.get(), registering));
  }
  // Both mappers write to the same log, so this one check covers all four walks.
  EXPECT_TRUE(log->Entries().empty());
}

TEST(FilterMapper2Walk, RegisteringHandsTheWholeRecordOverAsAVersionOneRegistration) {
  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakeFilterMapper2> mapper(new fakes::FakeFilterMapper2(log));
  // The removal fails, yet the registration still follows and its S_OK is the result.
  mapper->unregisterFilter.SetDefault(E_FAIL);
  EXPECT_EQ(S_OK, RegisterWithFilterMapper2(&PcmStreamFilterSetupData, mapper.get(), TRUE));

  const std::vector<fakes::Mapper2Call> calls = mapper->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("UnregisterFilter", calls[0].method);
  // Category and instance are left out here and in the registration below, so the removal
  // addresses the same entry that is then written.
  EXPECT_FALSE(calls[0].category.has_value());
  EXPECT_FALSE(calls[0].instance.has_value());
  EXPECT_EQ(CLSID_PcmStreamFilter, calls[0].filter);

  const fakes::Mapper2Call& registered = calls[1];
  EXPECT_EQ("RegisterFilter", registered.method);
  EXPECT_EQ(CLSID_PcmStreamFilter, registered.filter);
  EXPECT_EQ(std::u16string(u"Velmora LPCM Parser"), registered.name);
  // With no moniker requested, the walk receives no object that it would have to release.
  EXPECT_FALSE(registered.monikerRequested);
  EXPECT_FALSE(registered.category.has_value());
  EXPECT_FALSE(registered.instance.has_value());
  // ASSERT, because the registration is dereferenced from here on.
  ASSERT_TRUE(registered.registration.has_value());
  EXPECT_EQ(1u, registered.registration->version);
  EXPECT_EQ(MERIT_DO_NOT_USE, registered.registration->merit);
  // Pins keep the record's order, input before output, and the count makes both indexes valid.
  ASSERT_EQ(2u, registered.registration->pins.size());
  const fakes::RecordedPin& input = registered.registration->pins[0];
  EXPECT_EQ(std::u16string(u"Input"), input.name.value_or(u""));
  ASSERT_EQ(1u, input.types.size());
  // A missing subtype reads as GUID_NULL and fails the comparison, where dereferencing an empty
  // optional would be undefined.
  EXPECT_EQ(MEDIASUBTYPE_LpcmStream, input.types[0].subType.value_or(GUID_NULL));
  const fakes::RecordedPin& output = registered.registration->pins[1];
  EXPECT_EQ(std::u16string(u"Output"), output.name.value_or(u""));
  EXPECT_EQ(TRUE, output.output);
  ASSERT_EQ(1u, output.types.size());
  EXPECT_EQ(MEDIATYPE_Audio, output.types[0].majorType.value_or(GUID_NULL));
}

TEST(FilterMapper2Walk, RegisteringAnswersTheRegistrationsResult) {
  for (HRESULT answer : {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), kNotRegistered}) {
    fakes::SharedLog log = fakes::NewLog();
    ComRef<fakes::FakeFilterMapper2> mapper(new fakes::FakeFilterMapper2(log));
    mapper->registerFilter.SetDefault(answer);
    // Access denied (0x80070005) comes back as it is, while kNotRegistered becomes S_OK, just as
    // in the walk over the first mapper.
    EXPECT_EQ(answer == kNotRegistered ? S_OK : answer,
              RegisterWithFilterMapper2(&PcmStreamFilterSetupData, mapper.get(), TRUE));
  }
}

}  // namespace
