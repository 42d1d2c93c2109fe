/*
 * Checks ownership in the wrappers around FFmpeg's inputs, codec contexts, frames, dictionaries
 * and packets: a move empties its source, a resource is let go once, and a failed open or fill
 * arrives as a ParserException with its details. The input tests open a stand-alone format whose
 * hooks raise two global counters, which the fixture zeroes before each test. Several tests put
 * the wrappers in an inner scope and look at the counters or the raw structure after it, because
 * the destructors have run by then.
 */
#include "ffmpeg/SafeTypes.h"

#include "FFmpegHelper/FFmpegHelper.h"
#include "core/ProcException.h"

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

using namespace Quenda;
using namespace Quenda::Proc;

namespace {

// An input format of our own whose open and close hooks count, so that a test sees every
// avformat_open_input and avformat_close_input that reached an input.
int opened = 0;
int closed = 0;

// Returning 0 lets avformat_open_input succeed; a negative value would make the open fail.
int CountingReadHeader(AVFormatContext*)
{
    ++opened;
    return 0;
}

// FFmpeg calls this from avformat_close_input for an input that was opened, so the counter shows
// real closings.
int CountingReadClose(AVFormatContext*)
{
    ++closed;
    return 0;
}

AVInputFormat MakeCountingFormat()
{
    AVInputFormat format{};
    format.name = "counting";
    format.long_name = "counting test input";
    // AVFMT_NOFILE keeps FFmpeg from opening the url itself, so names such as "first" need no file
    // behind them.
    format.flags = AVFMT_NOFILE;
    format.read_header = &CountingReadHeader;
    format.read_close = &CountingReadClose;
    return format;
}

// Static, because an open AVFormatContext keeps a pointer to its format and would be left dangling
// by a local one.
const AVInputFormat countingFormat = MakeCountingFormat();

class InputWrapper : public testing::Test {
protected:
    // The counters are globals and keep the numbers of the test before.
    void SetUp() override { opened = closed = 0; }

    static SafeFormatContextInput Open(const std::string& url)
    {
        SafeDictionary options;
        return SafeFormatContextInput(url, &countingFormat, options.Address());
    }
};

// closed goes 0, 1, 2: the assignment closes "first", and the end of the scope closes "second"
// through held.
TEST_F(InputWrapper, MoveAssignClosesTheHeldInputExactlyOnce)
{
    {
        SafeFormatContextInput held = Open("first");
        SafeFormatContextInput next = Open("second");
        ASSERT_EQ(opened, 2);
        // Taken before the move, after which next gives null.
        AVFormatContext* const nextContext = next.Get();

        held = std::move(next);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(held.Get(), nextContext);
        EXPECT_EQ(next.Get(), nullptr);
    }
    // The moved-from wrapper released nothing; the second input closed once with its owner.
    EXPECT_EQ(closed, 2);
}

TEST_F(InputWrapper, MoveIntoEmptyClosesNothingAndMovedFromFreesNothing)
{
    {
        SafeFormatContextInput empty;
        // This local hides the counter of the same name, so the test checks closed alone.
        SafeFormatContextInput opened = Open("only");
        empty = std::move(opened);
        EXPECT_EQ(closed, 0);
        SafeFormatContextInput constructed(std::move(empty));
        EXPECT_EQ(closed, 0);
        EXPECT_FALSE(empty);
        EXPECT_TRUE(constructed);
    }
    EXPECT_EQ(closed, 1);
}

TEST_F(InputWrapper, ReleaseHandsTheInputOverToTheCaller)
{
    SafeFormatContextInput input = Open("released");
    AVFormatContext* context = input.Release();
    EXPECT_FALSE(input);
    // After Release the closing falls to the caller; this call brings closed to 1.
    avformat_close_input(&context);
    EXPECT_EQ(closed, 1);
}

TEST_F(InputWrapper, RejectedOpenNamesTheUrlAndFFmpegsReason)
{
    const std::string url = "/nonexistent/kestrix/input.yuv";
    SafeDictionary options;
    try {
        // Naming the format leaves the missing file as the cause of the failure, which gives
        // ENOENT.
        SafeFormatContextInput input(url, av_find_input_format("rawvideo"), options.Address());
        FAIL() << "opened a missing file";
    } catch (const ParserException& error) {
        const std::string* description = boost::get_error_info<TagDescription>(error);
        const std::string* filename = boost::get_error_info<TagFilename>(error);
        ASSERT_NE(description, nullptr);
        ASSERT_NE(filename, nullptr);
        EXPECT_EQ(*description,
            "Can't open file: unsupported format or file is corrupted (" + GetErrorDescriptionFFMPEG(AVERROR(ENOENT)) + ")");
        // The text above is built with the same helper that may have made the message, so the
        // wording is checked literally as well.
        EXPECT_NE(description->find("(No such file or directory)"), std::string::npos);
        EXPECT_EQ(*filename, url);
        EXPECT_NE(boost::get_error_info<TagCallStack>(error), nullptr);
    }
}

TEST(CodecContextWrapper, NullParametersGiveAnEmptyDefaultContext)
{
    SafeCodecContext context(nullptr);
    ASSERT_TRUE(context);
    EXPECT_EQ(context.Get()->codec, nullptr);
    EXPECT_EQ(context.Get()->codec_id, AV_CODEC_ID_NONE);

    SafeCodecContext moved(std::move(context));
    EXPECT_FALSE(context);
    EXPECT_TRUE(moved);
}

TEST(CodecContextWrapper, ParametersThatCannotBeCopiedThrowWithoutAFilename)
{
    // Extradata too large to allocate makes avcodec_parameters_to_context fail before it reads.
    std::uint8_t extradata[1] = {};
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    ASSERT_NE(parameters, nullptr);
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->extradata = extradata;
    parameters->extradata_size = INT_MAX - 1;
    try {
        SafeCodecContext context(parameters);
        // FAIL would return at once and skip the cleanup after the catch block.
        ADD_FAILURE() << "filled a context";
    } catch (const ParserException& error) {
        const std::string* description = boost::get_error_info<TagDescription>(error);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(*description, "Can't fill codec context params");
        EXPECT_EQ(boost::get_error_info<TagFilename>(error), nullptr);
    }
    // extradata is an array on the stack, and avcodec_parameters_free would try to free it, so it
    // is detached first.
    parameters->extradata = nullptr;
    parameters->extradata_size = 0;
    avcodec_parameters_free(&parameters);
}

TEST(CodecContextWrapper, StreamParametersAreCopied)
{
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    ASSERT_NE(parameters, nullptr);
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters->width = 320;
    parameters->height = 240;
    SafeCodecContext context(parameters);
    // Freed before the checks, so the values read below must be the context's own copies.
    avcodec_parameters_free(&parameters);
    EXPECT_EQ(context.Get()->codec_id, AV_CODEC_ID_RAWVIDEO);
    EXPECT_EQ(context.Get()->width, 320);
    EXPECT_EQ(context.Get()->height, 240);
}

TEST(FrameWrapper, BorrowedFrameLosesItsDataButKeepsItsStructure)
{
    AVFrame* frame = av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 48;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    {
        const SafeFrame borrowed = SafeFrame::Borrowing(frame);
        EXPECT_EQ(borrowed.Get(), frame);
    }
    // The wrapper dropped the buffers but not the AVFrame, which is still readable here and is
    // freed by the test.
    EXPECT_EQ(frame->buf[0], nullptr);
    EXPECT_EQ(frame->data[0], nullptr);
    av_frame_free(&frame);
}

TEST(FrameWrapper, AllocatedFrameMovesWithItsOwner)
{
    SafeFrame first;
    ASSERT_NE(first.Get(), nullptr);
    AVFrame* const raw = first.Get();
    // Already owns a frame, so the assignment replaces a held one.
    SafeFrame second;
    second = std::move(first);
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), raw);
}

TEST(DictionaryWrapper, UnfilledHoldsNothingAndFilledMovesItsEntries)
{
    SafeDictionary unfilled;
    // A null AVDictionary is FFmpeg's empty dictionary; the first set allocates it.
    EXPECT_EQ(unfilled.Get(), nullptr);

    SafeDictionary filled;
    ASSERT_GE(av_dict_set_int(filled.Address(), "audio_buffer_size", 40, 0), 0);
    SafeDictionary taken(std::move(filled));
    EXPECT_EQ(filled.Get(), nullptr);
    const AVDictionaryEntry* entry = av_dict_get(taken.Get(), "audio_buffer_size", nullptr, 0);
    ASSERT_NE(entry, nullptr);
    // av_dict_set_int stores the number as text, hence a string comparison.
    EXPECT_STREQ(entry->value, "40");
}

TEST(PacketWrapper, UnreferencesTheUsersPacketOnTheWayOut)
{
    // The packet lives on the stack, so the wrapper may drop its data but must not free the
    // structure.
    AVPacket packet{};
    ASSERT_EQ(av_new_packet(&packet, 128), 0);
    {
        SafePacket guard(&packet);
        SafePacket moved(std::move(guard));
        EXPECT_EQ(guard.Get(), nullptr);
    }
    EXPECT_EQ(packet.buf, nullptr);
    EXPECT_EQ(packet.data, nullptr);
}

} // namespace
