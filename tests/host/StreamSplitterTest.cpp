/*
 * Checks how one audio stream is fanned out to several consumers. A test attaches recording
 * streams to a splitter, pushes blocks through it and compares the timestamps each recorder saw
 * with the expected run. The splitter keeps the format and the stopped state, so it can pass both
 * on to a consumer that attaches late. Consumers may attach and detach during a push, from inside
 * a delivery or from other threads, and once a detach has returned no more data may reach that
 * consumer.
 */
#include "CaptureUtils/StreamSplitter.h"
#include "FakeStreams.h"
#include "MediaData/DataAudioFF.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Quenda;
using namespace Quenda::Kestrix;
using Quenda::TestSupport::RecordingAudioStream;

namespace {

// The smallest whole block: four bytes are one 16-bit sample for each of two channels. The content
// doesn't matter, since recorders identify a block by its timestamp.
boost::intrusive_ptr<Proc::IDataAudio> Block(std::int64_t timestamp)
{
    Proc::SampleInfo info;
    info.Init(Proc::SAMPLE_FMT_S16, 48000, Proc::CH_LAYOUT_STEREO);
    const std::uint8_t samples[4] = {1, 2, 3, 4};
    auto data = Proc::DataAudioFF::CreateByBuffer(info, samples, sizeof(samples));
    data->SetTimestamp(timestamp);
    return data;
}

// The end is excluded, so Range(0, 3) is 0, 1, 2 and equal bounds give an empty list.
std::vector<std::int64_t> Range(std::int64_t first, std::int64_t end)
{
    std::vector<std::int64_t> values;
    for (std::int64_t value = first; value < end; ++value)
        values.push_back(value);
    return values;
}

TEST(StreamSplitter, EachCreateGivesANewSplitter)
{
    const auto first = StreamSplitter<IStreamAudio>::Create();
    const auto second = StreamSplitter<IStreamAudio>::Create();
    EXPECT_NE(first, second);
    EXPECT_NE(StreamSplitter<IStreamVideo>::Create(), StreamSplitter<IStreamVideo>::Create());
    // What a session hands its observers.
    const boost::intrusive_ptr<IStreamProvider<IStreamAudio>> provider = first;
    EXPECT_EQ(provider->GetStreamCount(), 0u);
}

TEST(StreamSplitter, FansOutFormatDataAndStopToEveryAttachedConsumer)
{
    const auto splitter = StreamSplitter<IStreamAudio>::Create();
    const boost::intrusive_ptr<RecordingAudioStream> early(new RecordingAudioStream());
    const boost::intrusive_ptr<RecordingAudioStream> late(new RecordingAudioStream());
    const boost::intrusive_ptr<RecordingAudioStream> afterStop(new RecordingAudioStream());
    const auto format = Proc::IFormatCodecAudio::Create();

    splitter->AttachStream(early);
    // Attaching the same stream twice counts once; otherwise early would record each block twice.
    splitter->AttachStream(early);
    EXPECT_EQ(splitter->GetStreamCount(), 1u);
    splitter->SetFormat(format);
    splitter->PushData(Block(0));
    splitter->AttachStream(late);
    splitter->PushData(Block(1));
    splitter->PushData(Block(2));
    splitter->StopStream();
    // Data pushed after the stop is dropped, and the second stop isn't passed on: each event list
    // below holds a single "stop".
    splitter->PushData(Block(3));
    splitter->StopStream();
    splitter->AttachStream(afterStop);

    EXPECT_EQ(early->Timestamps(), Range(0, 3));
    // No replay of data: late was attached after block 0 and starts with block 1.
    EXPECT_EQ(late->Timestamps(), Range(1, 3));
    EXPECT_TRUE(afterStop->Timestamps().empty());
    // A consumer attached late still learns the format first, and that the stream is over.
    const std::vector<std::string> formatThenStop = {"format", "stop"};
    EXPECT_EQ(early->Events(), formatThenStop);
    EXPECT_EQ(late->Events(), formatThenStop);
    EXPECT_EQ(afterStop->Events(), formatThenStop);
    EXPECT_EQ(late->GetFormat(), format);
    EXPECT_TRUE(splitter->IsStreamStopped());
    EXPECT_EQ(splitter->GetFormat(), format);
}

TEST(StreamSplitter, DetachedConsumerGetsNothingMoreEvenFromItsOwnCallback)
{
    const auto splitter = StreamSplitter<IStreamAudio>::Create();
    const boost::intrusive_ptr<RecordingAudioStream> leaver(new RecordingAudioStream());
    const boost::intrusive_ptr<RecordingAudioStream> victim(new RecordingAudioStream());
    const boost::intrusive_ptr<RecordingAudioStream> stayer(new RecordingAudioStream());
    splitter->AttachStream(leaver);
    splitter->AttachStream(victim);
    splitter->AttachStream(stayer);
    // The first consumer detaches itself and the second within one delivery.
    leaver->SetOnData([&] {
        // Runs inside PushData on the pushing thread, so DetachStream must work while a delivery
        // is under way. A splitter that held a plain mutex across the callback would deadlock
        // here.
        splitter->DetachStream(leaver);
        splitter->DetachStream(victim);
    });

    splitter->PushData(Block(0));
    splitter->PushData(Block(1));
    // The stream is already detached; doing it again must change nothing.
    splitter->DetachStream(victim);

    EXPECT_EQ(leaver->Timestamps(), Range(0, 1));
    // The victim was attached when the push of block 0 began but was detached before its turn, so
    // it must not get even that block.
    EXPECT_TRUE(victim->Timestamps().empty());
    EXPECT_EQ(stayer->Timestamps(), Range(0, 2));
    EXPECT_EQ(splitter->GetStreamCount(), 1u);
    splitter->StopStream();
    // Detached streams aren't told of the stop either.
    EXPECT_EQ(leaver->Stops(), 0);
    EXPECT_EQ(stayer->Stops(), 1);
}

// Consumers come and go on their own threads while one thread pushes: each sees an unbroken,
// ordered run of what was pushed while it was attached, and nothing after its detach returned.
TEST(StreamSplitter, ThreadedAttachAndDetachWhilePushing)
{
    const auto splitter = StreamSplitter<IStreamAudio>::Create();
    const boost::intrusive_ptr<RecordingAudioStream> whole(new RecordingAudioStream());
    splitter->AttachStream(whole);

    const int consumerThreads = 4;
    const int cyclesPerThread = 25;
    const std::size_t blocksPerVisit = 3;
    std::atomic<int> finishedThreads{0};
    std::atomic<std::int64_t> pushed{0};

    std::thread pusher([&] {
        // Pushing goes on until the last visitor is done, so a visitor waiting for its blocks
        // isn't left without a source. fetch_add returns the old value, which numbers the blocks
        // 0, 1, 2 without gaps.
        while (finishedThreads.load() < consumerThreads)
            splitter->PushData(Block(pushed.fetch_add(1)));
        splitter->StopStream();
    });

    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed. The number is how many blocks the visitor had once its detach returned.
    std::vector<std::vector<std::pair<boost::intrusive_ptr<RecordingAudioStream>, std::size_t>>> visits(
        consumerThreads);
    std::vector<std::thread> visitors;
    for (int thread = 0; thread < consumerThreads; ++thread) {
        // The index is captured by value, because the loop variable moves on while the thread
        // runs.
        visitors.emplace_back([&, thread] {
            for (int cycle = 0; cycle < cyclesPerThread; ++cycle) {
                const boost::intrusive_ptr<RecordingAudioStream> visitor(new RecordingAudioStream());
                splitter->AttachStream(visitor);
                EXPECT_TRUE(visitor->WaitForCount(blocksPerVisit, std::chrono::seconds(60)))
                    << "the splitter stopped delivering to an attached stream";
                splitter->DetachStream(visitor);
                // Counted only after DetachStream has returned. A block delivered later would make
                // the final count, read after all threads have joined, larger than this one.
                visits[thread].emplace_back(visitor, visitor->Timestamps().size());
            }
            finishedThreads.fetch_add(1);
        });
    }
    for (std::thread& visitor : visitors)
        visitor.join();
    // After this join pushed no longer changes, so it is the exact number of blocks the stream
    // attached throughout must have seen.
    pusher.join();

    EXPECT_EQ(whole->Timestamps(), Range(0, pushed.load()));
    EXPECT_EQ(whole->Stops(), 1);
    for (const auto& threadVisits : visits) {
        for (const auto& visit : threadVisits) {
            const std::vector<std::int64_t> seen = visit.first->Timestamps();
            ASSERT_GE(seen.size(), blocksPerVisit);
            EXPECT_EQ(seen.size(), visit.second) << "data after DetachStream returned";
            // A visitor may start at any block, so the run is checked from its own first
            // timestamp: 7, 8, 9 passes, while 7, 9 or 8, 7 fails.
            EXPECT_EQ(seen, Range(seen.front(), seen.front() + static_cast<std::int64_t>(seen.size())));
            EXPECT_EQ(visit.first->Stops(), 0);
        }
    }
    // Only the stream that was attached throughout is left; the 100 visitors are all gone.
    EXPECT_EQ(splitter->GetStreamCount(), 1u);
}

} // namespace
