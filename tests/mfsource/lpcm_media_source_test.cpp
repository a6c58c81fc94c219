// The media source's state machine over the fakes of the platform: its events in order on the
// source's and the stream's queues, the samples' bytes and stamps, the requests it keeps and
// drops, and a shutdown while its work queue is inside a read of the byte stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "framework/com_ref.h"
#include "framework/live_object_counter.h"
#include "mfsource/lpcm_media_source.h"
#include "tests/support/counting_unknown.h"
#include "tests/support/fake_media_foundation.h"

namespace {

using fakes::CountingUnknown;
using fakes::FakeByteStream;
using fakes::FakeEventQueue;
using fakes::FakeMediaFoundation;

std::vector<uint8_t> StreamBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

PROPVARIANT Time(LONGLONG time) {
  PROPVARIANT value{};
  value.vt = VT_I8;
  value.hVal = time;
  return value;
}

PROPVARIANT Here() { return PROPVARIANT{}; }

using Types = std::vector<MediaEventType>;

class LpcmMediaSourceTest : public testing::Test {
 protected:
  void Make(const WAVEFORMATEX& sourceFormat, size_t bytes) {
    format = sourceFormat;
    input = StreamBytes(bytes);
    byteStream = std::make_unique<FakeByteStream>(input);
    const size_t first = mf.QueueCount();
    ASSERT_EQ(S_OK, LpcmMediaSource::Create(mf.Functions(), byteStream.get(), format, source.put()));
    ASSERT_EQ(S_OK, source->CreatePresentationDescriptor(presentation.put()));
    sourceEvents = mf.Queue(first);
    streamEvents = mf.Queue(first + 1);
    ASSERT_NE(nullptr, streamEvents);
  }
  void TearDown() override {
    if (source != nullptr) source->Shutdown();
    mf.Drain();
    presentation.reset();
    source.reset();
    EXPECT_EQ(baseline, LiveObjectCounter::LiveObjects()) << "the source and its stream freed each other";
    if (byteStream != nullptr) {
      EXPECT_EQ(1u, byteStream->refs.load()) << "the byte stream's reference released";
    }
  }
  HRESULT Start(const PROPVARIANT& position) { return source->Start(presentation.get(), &GUID_NULL, &position); }
  // The stream MENewStream handed over, with a reference of the test's own.
  ComRef<IMFMediaStream> Stream() {
    const fakes::QueuedEvent announced = sourceEvents->Event(0);
    EXPECT_EQ(static_cast<MediaEventType>(MENewStream), announced.type);
    ComRef<IMFMediaStream> stream;
    if (announced.object != nullptr) stream.query_from(announced.object.get(), IID_IMFMediaStream);
    return stream;
  }
  // The time and bytes of the sample of stream event `index`.
  LONGLONG SampleAt(size_t index, std::vector<uint8_t>* bytes, LONGLONG* duration = nullptr,
                    IUnknown** token = nullptr) {
    const fakes::QueuedEvent event = streamEvents->Event(index);
    EXPECT_EQ(static_cast<MediaEventType>(MEMediaSample), event.type);
    ComRef<IMFSample> sample;
    if (event.object == nullptr || FAILED(sample.query_from(event.object.get(), IID_IMFSample))) return -1;
    LONGLONG time = -1;
    sample->GetSampleTime(&time);
    if (duration != nullptr) sample->GetSampleDuration(duration);
    if (token != nullptr) {
      ComRef<IUnknown> carried;
      sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.put_void());
      *token = carried.get();
    }
    ComRef<IMFMediaBuffer> buffer;
    sample->GetBufferByIndex(0, buffer.put());
    BYTE* data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    bytes->assign(data, data + length);
    buffer->Unlock();
    return time;
  }

  // Tokens outlive the fakes that may still hold them.
  CountingUnknown token, otherToken;
  LONG baseline = LiveObjectCounter::LiveObjects();
  FakeMediaFoundation mf;
  WAVEFORMATEX format{};
  std::vector<uint8_t> input;
  std::unique_ptr<FakeByteStream> byteStream;
  ComRef<LpcmMediaSource> source;
  ComRef<IMFPresentationDescriptor> presentation;
  FakeEventQueue* sourceEvents = nullptr;
  FakeEventQueue* streamEvents = nullptr;
};

TEST_F(LpcmMediaSourceTest, PresentsOneAudioStreamInItsFormatWithAnExactDuration) {
  const WAVEFORMATEX formats[] = {VelmoraPcmFormat(44100, 16, 2), VelmoraPcmFormat(22050, 8, 1),
                                  VelmoraPcmFormat(8000, 16, 1)};
  for (const WAVEFORMATEX& f : formats) {
    SCOPED_TRACE(std::to_string(f.nSamplesPerSec) + " Hz, " + std::to_string(f.wBitsPerSample) + " bits");
    TearDown();
    Make(f, 12345);
    ULONGLONG duration = 0;
    EXPECT_EQ(S_OK, presentation->GetUINT64(MF_PD_DURATION, &duration));
    EXPECT_EQ(static_cast<ULONGLONG>(BytesToMediaTime(12345, f)), duration);
    BOOL selected = FALSE;
    ComRef<IMFStreamDescriptor> descriptor;
    ASSERT_EQ(S_OK, presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.put()));
    EXPECT_TRUE(selected);
    ComRef<IMFMediaTypeHandler> handler;
    ASSERT_EQ(S_OK, descriptor->GetMediaTypeHandler(handler.put()));
    ComRef<IMFMediaType> type;
    ASSERT_EQ(S_OK, handler->GetCurrentMediaType(type.put()));
    GUID major = GUID_NULL, subtype = GUID_NULL;
    type->GetGUID(MF_MT_MAJOR_TYPE, &major);
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_TRUE(major == MFMediaType_Audio);
    EXPECT_TRUE(subtype == MFAudioFormat_PCM);
    const struct {
      const GUID* key;
      UINT expected;
    } numbers[] = {{&MF_MT_AUDIO_NUM_CHANNELS, f.nChannels},           {&MF_MT_AUDIO_SAMPLES_PER_SECOND, f.nSamplesPerSec},
                   {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, f.nAvgBytesPerSec}, {&MF_MT_AUDIO_BLOCK_ALIGNMENT, f.nBlockAlign},
                   {&MF_MT_AUDIO_BITS_PER_SAMPLE, f.wBitsPerSample}};
    for (const auto& number : numbers) {
      UINT value = 0;
      EXPECT_EQ(S_OK, type->GetUINT32(*number.key, &value));
      EXPECT_EQ(number.expected, value);
    }
  }
}

TEST_F(LpcmMediaSourceTest, SamplesCarryTheConvertedBytesTheStampsAndTheTokenAndTheEndFollowsTheLast) {
  const struct {
    WORD bits;
    bool swapped;
  } cases[] = {{16, true}, {8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    TearDown();
    // 8000 Hz mono: samples of 1600 (16-bit) or 800 (8-bit) bytes; the last one short and odd.
    Make(VelmoraPcmFormat(8000, c.bits, 1), 3501);
    const DWORD sampleBytes = LpcmMediaSource::SampleBytes(format);
    const size_t count = (input.size() + sampleBytes - 1) / sampleBytes;
    ASSERT_EQ(S_OK, Start(Time(0)));
    EXPECT_EQ((Types{MENewStream, MESourceStarted}), sourceEvents->WaitForTypes(2));
    ComRef<IMFMediaStream> stream = Stream();
    ASSERT_NE(nullptr, stream.get());
    for (size_t i = 0; i <= count; ++i) ASSERT_EQ(S_OK, stream->RequestSample(&token));
    ASSERT_EQ(count + 2, streamEvents->WaitForTypes(count + 2).size());
    EXPECT_EQ(static_cast<MediaEventType>(MEStreamStarted), streamEvents->Event(0).type);
    std::vector<uint8_t> delivered;
    for (size_t i = 0; i < count; ++i) {
      std::vector<uint8_t> bytes;
      LONGLONG duration = 0;
      IUnknown* carried = nullptr;
      const int64_t at = static_cast<int64_t>(i) * sampleBytes;
      EXPECT_EQ(BytesToStampTime(at, format), SampleAt(i + 1, &bytes, &duration, &carried));
      EXPECT_EQ(BytesToStampTime(at + static_cast<int64_t>(bytes.size()), format) - BytesToStampTime(at, format),
                duration);
      EXPECT_EQ(&token, carried);
      delivered.insert(delivered.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> expected = input;
    if (c.swapped) SwapBytePairs(input.data(), expected.data(), static_cast<uint32_t>(input.size()));
    EXPECT_EQ(expected, delivered);
    EXPECT_EQ(static_cast<MediaEventType>(MEEndOfStream), streamEvents->Event(count + 1).type);
    EXPECT_EQ((Types{MENewStream, MESourceStarted, MEEndOfPresentation}), sourceEvents->WaitForTypes(3));
    mf.Drain();
    EXPECT_EQ(1u + count, token.refs.load()) << "each sample holds its token, and nothing else does";
    source->Shutdown();
    EXPECT_EQ(1u, token.refs.load()) << "the shut queue let its samples go";
  }
}

TEST_F(LpcmMediaSourceTest, KeepsRequestsWhilePausedOrStoppedDropsThoseBeforeAStopAndSeeks) {
  Make(VelmoraPcmFormat(8000, 16, 1), 16000);
  ASSERT_EQ(MF_E_INVALID_STATE_TRANSITION, source->Pause()) << "a stopped source cannot pause";
  ASSERT_EQ(S_OK, Start(Here()));
  sourceEvents->WaitForTypes(2);
  ComRef<IMFMediaStream> stream = Stream();
  ASSERT_NE(nullptr, stream.get());
  CountingUnknown& beforeStop = token;
  CountingUnknown& whileStopped = otherToken;
  ASSERT_EQ(S_OK, source->Pause());
  ASSERT_EQ(S_OK, stream->RequestSample(&beforeStop));
  ASSERT_EQ(S_OK, source->Stop());
  ASSERT_EQ(S_OK, stream->RequestSample(&whileStopped));
  // A start from stopped at 0.5 s: the request made while stopped is served there.
  ASSERT_EQ(S_OK, Start(Time(5000000)));
  // A seek while running, to a time between two blocks.
  ASSERT_EQ(S_OK, Start(Time(7500001)));
  ASSERT_EQ(S_OK, stream->RequestSample(&whileStopped));
  // A seek past the end ends at once.
  ASSERT_EQ(S_OK, Start(Time(30000000)));
  mf.Drain();
  EXPECT_EQ((Types{MENewStream, MESourceStarted, MESourcePaused, MESourceStopped, MEUpdatedStream, MESourceStarted,
                   MEUpdatedStream, MESourceSeeked, MEUpdatedStream, MESourceSeeked, MEEndOfPresentation}),
            sourceEvents->Types());
  EXPECT_EQ((Types{MEStreamStarted, MEStreamPaused, MEStreamStopped, MEStreamStarted, MEMediaSample, MEStreamSeeked,
                   MEMediaSample, MEStreamSeeked, MEEndOfStream}),
            streamEvents->Types());
  std::vector<uint8_t> bytes;
  IUnknown* carried = nullptr;
  EXPECT_EQ(BytesToStampTime(8000, format), SampleAt(4, &bytes, nullptr, &carried));
  EXPECT_EQ(&whileStopped, carried);
  EXPECT_EQ(BytesToStampTime(MediaTimeToByteStart(7500001, format), format), SampleAt(6, &bytes));
  EXPECT_EQ(1u, beforeStop.refs.load()) << "the request before the stop was dropped";
}

// The state lock is never held across a read: while the work queue is held inside the byte
// stream's Read, the caller's methods answer at once, Shutdown completes, and the sample read
// then reaches no one.
TEST_F(LpcmMediaSourceTest, ShutdownDuringAReadCompletesAtOnceAndNothingIsCalledBackAfter) {
  Make(VelmoraPcmFormat(8000, 16, 1), 16000);
  ASSERT_EQ(S_OK, Start(Time(0)));
  sourceEvents->WaitForTypes(2);
  ComRef<IMFMediaStream> stream = Stream();
  ASSERT_NE(nullptr, stream.get());
  byteStream->readHold.HoldAt(1);
  ASSERT_EQ(S_OK, stream->RequestSample(&token));
  ASSERT_TRUE(byteStream->readHold.WaitUntilHeld());

  DWORD characteristics = 0;
  EXPECT_EQ(S_OK, source->GetCharacteristics(&characteristics));
  EXPECT_EQ(S_OK, source->Pause()) << "a request is taken while a read is under way";
  EXPECT_EQ(S_OK, source->Shutdown());
  EXPECT_TRUE(sourceEvents->IsShutDown());
  EXPECT_TRUE(streamEvents->IsShutDown());
  EXPECT_EQ(1, mf.Unlocks());
  byteStream->readHold.Release();
  mf.Drain();

  EXPECT_EQ((Types{MEStreamStarted}), streamEvents->Types()) << "no sample after the shutdown";
  EXPECT_EQ(0u, streamEvents->RefusedAfterShutdown()) << "the sample read under way not even offered";
  EXPECT_EQ((Types{MENewStream, MESourceStarted}), sourceEvents->Types()) << "no error, no pause after it";
  EXPECT_EQ(1u, token.refs.load()) << "the request's reference released";

  const PROPVARIANT here = Here();
  EXPECT_EQ(MF_E_SHUTDOWN, source->GetCharacteristics(&characteristics));
  EXPECT_EQ(MF_E_SHUTDOWN, source->Start(presentation.get(), &GUID_NULL, &here));
  EXPECT_EQ(MF_E_SHUTDOWN, source->Pause());
  EXPECT_EQ(MF_E_SHUTDOWN, source->Stop());
  EXPECT_EQ(MF_E_SHUTDOWN, stream->RequestSample(&token));
  ComRef<IMFPresentationDescriptor> descriptor;
  EXPECT_EQ(MF_E_SHUTDOWN, source->CreatePresentationDescriptor(descriptor.put()));
  EXPECT_EQ(MF_E_SHUTDOWN, source->Shutdown());
  EXPECT_EQ(1, mf.Unlocks()) << "the work queue unlocked once";
}

}  // namespace
