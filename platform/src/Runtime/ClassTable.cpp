/*
 * Keeps a process-wide list of class factories keyed by CLSID, guarded by one mutex. Registration
 * and lookup both walk it for an equal CLSID.
 */
#include "Runtime/ClassTable.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Emulation {
namespace {

struct Table {
    std::mutex mutex;
    std::vector<std::pair<CLSID, ClassFactory>> classes;
};

// Built on first use: registrations run during static initialisation in any unit order.
Table& GetTable()
{
    static Table table;
    return table;
}

} // namespace

void RegisterClassFactory(REFCLSID clsid, ClassFactory factory)
{
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto& entry : table.classes) {
        if (IsEqualGUID(entry.first, clsid)) {
            // Registering a CLSID again replaces its factory, so there is one entry per class and
            // the last registration wins.
            entry.second = factory;
            return;
        }
    }
    table.classes.emplace_back(clsid, factory);
}

ClassFactory FindClassFactory(REFCLSID clsid)
{
    Table& table = GetTable();
    // Only the pointer is fetched under the lock; the caller runs the factory after its release.
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const auto& entry : table.classes) {
        if (IsEqualGUID(entry.first, clsid))
            return entry.second;
    }
    return nullptr;
}

} // namespace Emulation
