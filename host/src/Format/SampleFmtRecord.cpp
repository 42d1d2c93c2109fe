/*
 * Maps a sample format to its name, bits per sample and planar flag through a fixed table. Find
 * compares the format field row by row, so the order of rows is free, and it returns a reference
 * into the table, which is built once and not changed. A format without a row raises
 * FormatException.
 */
#include "Format/SampleFmtRecord.h"

#include "Format/FormatException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <vector>

namespace Quenda {
namespace Proc {
namespace {

const std::vector<SampleFmtRecord>& Records()
{
    // Bits count one sample of one channel, so s16 and its planar twin s16p both have 16.
    static const std::vector<SampleFmtRecord> records = {
        {SAMPLE_FMT_NONE, "none", 0, false},
        {SAMPLE_FMT_U8, "u8", 8, false},
        {SAMPLE_FMT_S16, "s16", 16, false},
        {SAMPLE_FMT_S32, "s32", 32, false},
        {SAMPLE_FMT_FLT, "flt", 32, false},
        {SAMPLE_FMT_DBL, "dbl", 64, false},
        {SAMPLE_FMT_U8P, "u8p", 8, true},
        {SAMPLE_FMT_S16P, "s16p", 16, true},
        {SAMPLE_FMT_S32P, "s32p", 32, true},
        {SAMPLE_FMT_FLTP, "fltp", 32, true},
        {SAMPLE_FMT_DBLP, "dblp", 64, true},
        {SAMPLE_FMT_S64, "s64", 64, false},
        {SAMPLE_FMT_S64P, "s64p", 64, true},
    };
    return records;
}

} // namespace

const SampleFmtRecord& SampleFmtRecord::Find(SampleFormats format)
{
    for (const SampleFmtRecord& record : Records()) {
        if (record.format == format)
            return record;
    }
    FormatException error;
    error << TagDescription("Unknown sample format: " + std::to_string(static_cast<int>(format)));
    BOOST_THROW_EXCEPTION(error);
}

} // namespace Proc
} // namespace Quenda
