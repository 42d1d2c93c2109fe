#pragma once

namespace Quenda {
namespace Core {

// What observers see of a publisher: registration only.
template <class Observer>
class EventPublisher {
public:
    virtual void AddObserver(Observer* observer) = 0;
    virtual void RemoveObserver(Observer* observer) = 0;
    virtual ~EventPublisher() {}
};

} // namespace Core
} // namespace Quenda
