#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

// count frames, the given distinct ones in turn, in one new file under /tmp; removed at the end.
class FrameFile {
public:
    FrameFile(const std::vector<std::vector<std::uint8_t>>& frames, std::size_t count);
    ~FrameFile();
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;

    bool Ok() const { return ok; }
    const std::string& Path() const { return path; }

private:
    std::string path;
    bool ok = false;
};

} // namespace Bench
} // namespace Quenda
