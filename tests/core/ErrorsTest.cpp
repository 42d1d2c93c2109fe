/*
 * Checks what the raise macros attach to an exception and what the logging helper takes from it.
 * Logic errors carry their text and call stack inside what(), while host exceptions carry
 * description, file name, stack and throw location as separate Boost attachments. LogException
 * reads the description attachment, and LogCapture collects the resulting lines for comparison.
 */
#include "LogCapture.h"
#include "core/ExceptionLog.h"
#include "core/ProcException.h"
#include "core/Raise.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/exception_ptr.hpp>
#include <gtest/gtest.h>

#include <string>

using namespace Quenda;

namespace {

TEST(Errors, DecoratedLogicErrorCarriesMessageThenCallStack)
{
    try {
        KESTRIX_RAISE_LOGIC("Unsupported channel count: 9");
        FAIL() << "nothing thrown";
    } catch (const std::logic_error& error) {
        const std::string text = error.what();
        // The newline belongs to the prefix: it separates the message from the stack, so a longer
        // text is enough to prove that something follows it.
        const std::string prefix = "Unsupported channel count: 9\n";
        ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        EXPECT_GT(text.size(), prefix.size()) << "no call stack after the message";
        // It carries boost exception information (the throw location).
        const auto* location = dynamic_cast<const boost::exception*>(&error);
        ASSERT_NE(location, nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(*location), nullptr);
    }
}

TEST(Errors, HostExceptionCarriesAttachmentsLocationAndIsClonable)
{
    // Declared outside the try block so that the captured exception outlives its handler.
    boost::exception_ptr copy;
    try {
        KESTRIX_RAISE_FILE(Proc::ParserException(), "video=cam", "Can't open file");
    } catch (const Exception& error) {
        // get_error_info returns a pointer to the attached value, and null if that tag was never
        // attached.
        EXPECT_EQ(*boost::get_error_info<TagFilename>(error), "video=cam");
        EXPECT_EQ(*boost::get_error_info<TagDescription>(error), "Can't open file");
        EXPECT_FALSE(boost::get_error_info<TagCallStack>(error)->empty());
        EXPECT_NE(boost::get_error_info<boost::throw_file>(error), nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_function>(error), nullptr);
        // This has to run inside the handler, while the exception is still current.
        copy = boost::current_exception();
    }
    ASSERT_TRUE(copy);
    // The handler caught the base class, yet the rethrown object must still be a ParserException:
    // the copy may not be sliced.
    EXPECT_THROW(boost::rethrow_exception(copy), Proc::ParserException);
}

TEST(Errors, MemoryExceptionKeepsItsSize)
{
    try {
        // The size is a constructor argument of the exception itself, so it must survive the macro
        // adding its attachments.
        KESTRIX_RAISE(Core::MemoryException("Can't allocate frame", 1024), "Can't allocate frame");
    } catch (const Core::MemoryException& error) {
        EXPECT_EQ(error.GetSize(), 1024u);
        EXPECT_STREQ(error.what(), "Can't allocate frame");
    }
}

TEST(Errors, HandlerLogsTheDescriptionOrUnknownError)
{
    TestSupport::LogCapture log;
    // Nothing is attached to this one, so the log line falls back to "Unknown error".
    Proc::ParserException bare;
    Kestrix::DShow::LogException(bare);
    Proc::ParserException described;
    described << TagDescription("Can't open codec");
    Kestrix::DShow::LogException(described);

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].severity, google::GLOG_ERROR);
    EXPECT_EQ(lines[0].text, "Unknown error");
    EXPECT_EQ(lines[1].text, "Can't open codec");
}

} // namespace
