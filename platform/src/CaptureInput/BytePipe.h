#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <mutex>

namespace Emulation {
namespace CaptureSources {

// A bounded in-memory pipe between one writer thread and one reader thread. The writer blocks
// while the pipe is full, the reader while it is empty; closing either end wakes both.
class BytePipe {
public:
    explicit BytePipe(std::size_t capacity);

    // False once the reader has closed its end: nothing more will be read.
    bool Write(const std::uint8_t* data, std::size_t size);
    // Bytes read, at most size; 0 only once the writer has finished and everything was read.
    std::size_t Read(std::uint8_t* data, std::size_t size);

    void FinishWriting();
    void CloseReading();

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t> ring;
    std::size_t start = 0;
    std::size_t used = 0;
    bool writerDone = false;
    bool readerGone = false;
};

} // namespace CaptureSources
} // namespace Emulation
