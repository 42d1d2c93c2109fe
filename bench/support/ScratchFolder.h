#pragma once

#include "support/BenchPaths.h"

#include <cstdio>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace Quenda {
namespace Bench {

// A folder of our own for the files of one row; removed with what is in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = ScratchPattern("kestrix-bench-files");
        if (mkdtemp(&pattern[0]))
            path = pattern;
    }
    ~ScratchFolder()
    {
        for (const std::string& file : files)
            std::remove(file.c_str());
        if (!path.empty())
            rmdir(path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool Ok() const { return !path.empty(); }
    std::string File(const std::string& name)
    {
        files.push_back(path + "/" + name);
        return files.back();
    }

private:
    std::string path;
    std::vector<std::string> files;
};

} // namespace Bench
} // namespace Quenda
