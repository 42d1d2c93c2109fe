#include "Host/DeviceListener.h"

#ifndef _WIN32
#include "Emulation/Machine.h"
#endif

#include <algorithm>

namespace Quenda {
namespace Kestrix {

#ifdef _WIN32
// Windows tells of device arrival through a window's WM_DEVICECHANGE, which this stand-in does
// not keep: its listener hears of no change there.
struct DeviceListener::Subscription {
    explicit Subscription(DeviceListener&) {}
};
#else
// The machine's hot-plug subscription. The machine calls it on the changing thread with no lock
// of its own held; once it is destroyed the machine calls it no more.
struct DeviceListener::Subscription {
    explicit Subscription(DeviceListener& listener)
        : id(Emulation::Machine::Instance().Subscribe(
            [&listener](const Emulation::DeviceChange&) { listener.SignalDeviceChanged(); }))
    {
    }
    ~Subscription() { Emulation::Machine::Instance().Unsubscribe(id); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    Emulation::Machine::SubscriptionId id;
};
#endif

boost::intrusive_ptr<DeviceListener> DeviceListener::Create()
{
    return boost::intrusive_ptr<DeviceListener>(new DeviceListener());
}

DeviceListener::DeviceListener() : subscription(new Subscription(*this)) {}

// The subscription goes first, so no notification reaches a listener being torn down.
DeviceListener::~DeviceListener()
{
    subscription.reset();
}

void DeviceListener::AddObserver(IDeviceListenerObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(listMutex);
    if (std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void DeviceListener::RemoveObserver(IDeviceListenerObserver* observer)
{
    if (observer == nullptr)
        return;
    // A pass on another thread may still hold the observer in its snapshot: wait for it.
    std::lock_guard<std::recursive_mutex> pass(executionMutex);
    std::lock_guard<std::mutex> lock(listMutex);
    const auto found = std::find(observers.begin(), observers.end(), observer);
    if (found != observers.end())
        observers.erase(found);
}

void DeviceListener::SignalDeviceChanged()
{
    std::lock_guard<std::recursive_mutex> pass(executionMutex);
    std::vector<IDeviceListenerObserver*> snapshot;
    {
        std::lock_guard<std::mutex> lock(listMutex);
        snapshot = observers;
    }
    for (IDeviceListenerObserver* observer : snapshot) {
        // Removed by an earlier observer of this pass, possibly destroyed already.
        bool stillThere = false;
        {
            std::lock_guard<std::mutex> lock(listMutex);
            stillThere = std::find(observers.begin(), observers.end(), observer) != observers.end();
        }
        if (stillThere)
            observer->OnDeviceChanged();
    }
}

} // namespace Kestrix
} // namespace Quenda
