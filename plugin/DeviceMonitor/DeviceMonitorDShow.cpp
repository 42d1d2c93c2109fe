#include "DeviceMonitor/DeviceMonitorDShow.h"

#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "Format/ImplNames.h"
#include "SafeTypes/DShowMoniker.h"

#include <glog/logging.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

const std::uint32_t allCategories = std::numeric_limits<std::uint32_t>::max();
const int tickMilliseconds = 200;

// Builds a device for every moniker and keeps those offering settings of their category.
class MonikerHandlerDeviceCreator : public Moniker::IEnumerator {
public:
    MonikerHandlerDeviceCreator(std::vector<boost::intrusive_ptr<ICaptureDevice>>& out,
        ICaptureDeviceDShowObserver* observer)
        : out(out), observer(observer)
    {
    }

    bool OnMoniker(const Moniker& moniker, std::uint32_t category) override
    {
        Create(moniker, category);
        return false;
    }

protected:
    void Create(const Moniker& moniker, std::uint32_t category)
    {
        const boost::intrusive_ptr<ICaptureDeviceDShow> device = CaptureDevice::Create(moniker);
        device->AddObserver(observer);
        if (device->GetSettings(category).empty()) {
            LOG(WARNING) << device->GetName() << " no available settings found";
            return;
        }
        out.push_back(device);
        VLOG(30) << device->GetName() << " added";
    }

private:
    std::vector<boost::intrusive_ptr<ICaptureDevice>>& out;
    ICaptureDeviceDShowObserver* observer;
};

// Builds devices only for monikers no known device stands for, and notes every identity seen.
class MonikerHandlerDeviceComparer : public MonikerHandlerDeviceCreator {
public:
    MonikerHandlerDeviceComparer(std::vector<boost::intrusive_ptr<ICaptureDevice>>& out,
        ICaptureDeviceDShowObserver* observer, std::vector<std::string>& seen,
        const std::vector<boost::intrusive_ptr<ICaptureDevice>>& known)
        : MonikerHandlerDeviceCreator(out, observer), seen(seen), known(known)
    {
    }

    bool OnMoniker(const Moniker& moniker, std::uint32_t category) override
    {
        const std::string id = moniker.GetDisplayName();
        seen.push_back(id);
        const bool isKnown = std::any_of(known.begin(), known.end(),
            [&id](const boost::intrusive_ptr<ICaptureDevice>& device) { return device->GetId() == id; });
        if (!isKnown) {
            VLOG(30) << "Device found" << moniker.GetFriendlyName();
            Create(moniker, category);
        }
        return false;
    }

private:
    std::vector<std::string>& seen;
    const std::vector<boost::intrusive_ptr<ICaptureDevice>>& known;
};

ICaptureDeviceDShow* AsObservable(const boost::intrusive_ptr<ICaptureDevice>& device)
{
    return dynamic_cast<ICaptureDeviceDShow*>(device.get());
}

// The observer interface hands devices out const, but their getters are not const-qualified.
std::string IdOf(const ICaptureDevice* device)
{
    return const_cast<ICaptureDevice*>(device)->GetId();
}

} // namespace

DeviceMonitorDShow::DeviceMonitorDShow(const boost::intrusive_ptr<IDeviceListener>& listener)
    // The timer is the monitor's child so that whoever holds the monitor can reach its tick.
    : QObject(nullptr), changed(false), timer(this), listener(listener)
{
    MonikerHandlerDeviceCreator creator(devices, this);
    Moniker::Enumerate(creator, allCategories);

    if (listener)
        listener->AddObserver(static_cast<IDeviceListenerObserver*>(this));
    connect(&timer, &QTimer::timeout, this, &DeviceMonitorDShow::CheckChangedDevices);
    timer.start(tickMilliseconds);

    // A signal that raced the registration describes devices the initial list already has.
    std::lock_guard<boost::mutex> lock(mutex);
    changed = false;
}

DeviceMonitorDShow::~DeviceMonitorDShow()
{
    timer.stop();
    if (listener)
        listener->RemoveObserver(static_cast<IDeviceListenerObserver*>(this));
    for (const boost::intrusive_ptr<ICaptureDevice>& device : devices) {
        if (ICaptureDeviceDShow* observable = AsObservable(device))
            observable->RemoveObserver(this);
    }
}

std::vector<boost::intrusive_ptr<ICaptureDevice>> DeviceMonitorDShow::GetDevices(std::uint32_t mask)
{
    std::vector<boost::intrusive_ptr<ICaptureDevice>> result;
    for (const boost::intrusive_ptr<ICaptureDevice>& device : devices) {
        if ((device->GetType() & mask) != 0)
            result.push_back(device);
    }
    return result;
}

std::string DeviceMonitorDShow::GetImplName()
{
    return Proc::ImplNames::DIRECTSHOW;
}

void DeviceMonitorDShow::OnDeviceChanged()
{
    VLOG(30) << "Device changed signal received";
    std::lock_guard<boost::mutex> lock(mutex);
    changed = true;
}

void DeviceMonitorDShow::OnDeviceAcquired(const ICaptureDevice* device)
{
    const std::string id = IdOf(device);
    std::lock_guard<boost::mutex> lock(mutex);
    // A notification copies its observer list before calling it, so an acquire can reach the
    // monitor after a check dropped the device and unregistered from it. Its release would then
    // never arrive: holding checks back for it would stop them for good.
    const bool listed = std::any_of(devices.begin(), devices.end(),
        [device](const boost::intrusive_ptr<ICaptureDevice>& known) { return known.get() == device; });
    if (listed)
        busy.insert(id);
}

void DeviceMonitorDShow::OnDeviceReleased(const ICaptureDevice* device)
{
    const std::string id = IdOf(device);
    std::lock_guard<boost::mutex> lock(mutex);
    busy.erase(id);
}

void DeviceMonitorDShow::CheckChangedDevices()
{
    std::lock_guard<boost::mutex> lock(mutex);
    // Re-enumerating while a session opens a device would race the driver for it.
    if (!busy.empty() || !changed)
        return;
    VLOG(30) << "Changed device check starting...";
    changed = false;

    std::vector<boost::intrusive_ptr<ICaptureDevice>> newDevices;
    std::vector<std::string> seen;
    MonikerHandlerDeviceComparer comparer(newDevices, this, seen, devices);
    Moniker::Enumerate(comparer, allCategories);

    const std::size_t found = newDevices.size();
    for (std::size_t i = 0; i < found; ++i) {
        const boost::intrusive_ptr<ICaptureDevice>& device = newDevices[i];
        Notify([&device](IDeviceMonitorObserver* observer) { observer->OnDeviceAdded(device); });
    }
    for (const boost::intrusive_ptr<ICaptureDevice>& device : devices) {
        const std::string id = device->GetId();
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
            newDevices.push_back(device);
            continue;
        }
        VLOG(30) << "Device lost" << device->GetName();
        Notify([&device](IDeviceMonitorObserver* observer) { observer->OnDeviceLost(device); });
        // The host may keep a lost device past this monitor's life.
        if (ICaptureDeviceDShow* observable = AsObservable(device))
            observable->RemoveObserver(this);
    }
    devices.swap(newDevices);
    VLOG(30) << "Changed device check done";
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
