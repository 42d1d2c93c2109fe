/*
 * Checks the lookup from a channel count to its table row. Five counts must give a row with the
 * expected layout and name, and six others must throw a std::logic_error whose text begins with a
 * message naming the count. Both tests go through Row::Find and share no state.
 */
#include "Interfaces/IAudioCaptureSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Quenda::Kestrix::DShow::IAudioCaptureSettingsDShow;
using Row = IAudioCaptureSettingsDShow::ChannelLayoutDescription;

namespace {

TEST(ChannelLayoutTable, FindsEveryRowWithItsLayoutAndName)
{
    const struct {
        int channels;
        Quenda::Proc::ChannelLayout layout;
        const char* name;
    } rows[] = {
        {1, Quenda::Proc::CH_LAYOUT_MONO, "Mono"},
        {2, Quenda::Proc::CH_LAYOUT_STEREO, "Stereo"},
        {4, Quenda::Proc::CH_LAYOUT_QUAD, "Quadro"},
        {6, Quenda::Proc::CH_LAYOUT_5POINT1, "5.1"},
        {8, Quenda::Proc::CH_LAYOUT_7POINT1, "7.1"},
    };
    for (const auto& expected : rows) {
        const Row& row = Row::Find(expected.channels);
        EXPECT_EQ(row.channels, expected.channels);
        EXPECT_EQ(row.layout, expected.layout) << expected.name;
        EXPECT_EQ(row.name, expected.name);
        // Rows are the table's own, not copies.
        EXPECT_EQ(&row, &Row::Find(expected.channels));
    }
    // Pins the number behind the 7.1 layout: the comparisons above use the enum's names and would
    // still pass if its values shifted.
    EXPECT_EQ(static_cast<int>(Row::Find(8).layout), 23);
}

TEST(ChannelLayoutTable, CountsWithoutARowThrowTheCountAndTheCallStack)
{
    for (const int channels : {3, 5, 7, 9, 0, -1}) {
        try {
            Row::Find(channels);
            // Reached only when Find returned. The failure is recorded without leaving the loop,
            // so the remaining counts are still tried.
            ADD_FAILURE() << channels << " channels found a row";
        } catch (const std::logic_error& error) {
            const std::string message = "Unsupported channel count: " + std::to_string(channels);
            const std::string text = error.what();
            // The decorated text: the message, a line feed, then the stack.
            ASSERT_GT(text.size(), message.size() + 1) << text;
            EXPECT_EQ(text.substr(0, message.size() + 1), message + "\n");
        }
    }
}

} // namespace
