/*
 * Owns a block of audio samples together with the SampleInfo that describes them. CreateByBuffer
 * checks its arguments and copies the bytes, so the caller may free its buffer afterwards; the
 * accessors read the copy.
 */
#include "MediaData/DataAudioFF.h"

#include "Core/Exception.h"
#include "Format/FormatException.h"

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <new>
#include <string>

namespace Quenda {
namespace Proc {

IDataAudio::IDataAudio() = default;
IDataAudio::~IDataAudio() = default;

boost::intrusive_ptr<IDataAudio> DataAudioFF::CreateByBuffer(
    const SampleInfo& info, const std::uint8_t* buffer, int size)
{
    // A null buffer is accepted only with size 0, which makes an object without samples.
    if (size < 0 || (size > 0 && !buffer)) {
        FormatException error;
        error << TagDescription("Invalid audio buffer of " + std::to_string(size) + " bytes");
        BOOST_THROW_EXCEPTION(error);
    }
    std::vector<std::uint8_t> samples;
    try {
        samples.assign(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        BOOST_THROW_EXCEPTION(Core::MemoryException("Unable to allocate audio samples", size));
    }
    return new DataAudioFF(info, std::move(samples));
}

DataAudioFF::DataAudioFF(const SampleInfo& info, std::vector<std::uint8_t> samples)
    : info(info), samples(std::move(samples))
{
}

DataAudioFF::~DataAudioFF() = default;

const std::uint8_t* DataAudioFF::GetData() const
{
    return samples.empty() ? nullptr : samples.data();
}

std::int64_t DataAudioFF::GetSampleCount() const
{
    const std::int64_t bytesPerSample = info.bitsPerSample / 8;
    // Guards the division below: the "none" format, for one, has 0 bits.
    if (bytesPerSample <= 0 || info.channels <= 0)
        return 0;
    // Counts one sample per channel group: 4096 bytes of 16-bit stereo are 4096 / (2 * 2) = 1024.
    // An incomplete group at the end is not counted.
    return static_cast<std::int64_t>(samples.size()) / (bytesPerSample * info.channels);
}

} // namespace Proc
} // namespace Quenda
