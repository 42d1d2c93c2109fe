/*
 * Picks the audio or the video pair from a list of devices and settings, through one template that
 * varies by type bit and settings interface.
 */
#include "CaptureSession/CaptureUnits.h"

#include "CaptureInterfaces/CaptureType.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

template <class Unit>
Unit FindCaptureUnit(const CaptureUnits& units, std::uint32_t type)
{
    // decltype doesn't evaluate its operand, so no unit is built here.
    typedef typename std::remove_reference<decltype(*Unit().settings)>::type Settings;
    for (const auto& pair : units) {
        // A bit test, not equality: a device reporting both kinds can match either lookup.
        if (!pair.first || !pair.second || (pair.first->GetType() & type) == 0)
            continue;
        ICaptureDeviceDShow* const device = dynamic_cast<ICaptureDeviceDShow*>(pair.first.get());
        Settings* const settings = dynamic_cast<Settings*>(pair.second.get());
        // One failed cast moves on to the next pair. intrusive_ptr counts inside the object, so
        // wrapping these raw pointers adds references.
        if (device != nullptr && settings != nullptr)
            return Unit(boost::intrusive_ptr<ICaptureDeviceDShow>(device), boost::intrusive_ptr<Settings>(settings));
    }
    return Unit(nullptr, nullptr);
}

} // namespace

AudioCaptureUnit FindAudioCaptureUnit(const CaptureUnits& units)
{
    return FindCaptureUnit<AudioCaptureUnit>(units, CaptureType::CAPTURE_TYPE_AUDIO);
}

VideoCaptureUnit FindVideoCaptureUnit(const CaptureUnits& units)
{
    return FindCaptureUnit<VideoCaptureUnit>(units, CaptureType::CAPTURE_TYPE_VIDEO);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
