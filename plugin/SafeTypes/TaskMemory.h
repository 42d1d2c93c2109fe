#pragma once

#include "Platform/Com.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Owns a block of COM task memory that a call handed out (a pin id, a page array) and frees it
// with CoTaskMemFree. Put() frees what is held before handing out the address. Move-only.
template <class T>
class TaskMemory {
public:
    TaskMemory() noexcept = default;
    explicit TaskMemory(T* owned) noexcept : memory(owned) {}
    TaskMemory(const TaskMemory&) = delete;
    TaskMemory& operator=(const TaskMemory&) = delete;
    TaskMemory(TaskMemory&& other) noexcept : memory(other.memory) { other.memory = nullptr; }
    TaskMemory& operator=(TaskMemory&& other) noexcept
    {
        if (this != &other) {
            Reset();
            memory = other.memory;
            other.memory = nullptr;
        }
        return *this;
    }
    ~TaskMemory() { Reset(); }

    T* Get() const noexcept { return memory; }
    explicit operator bool() const noexcept { return memory != nullptr; }
    T** Put() noexcept
    {
        Reset();
        return &memory;
    }
    void Reset() noexcept
    {
        if (memory)
            CoTaskMemFree(memory);
        memory = nullptr;
    }

private:
    T* memory = nullptr;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
