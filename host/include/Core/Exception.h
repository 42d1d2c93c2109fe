#pragma once

#include "Core/HostApi.h"

#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>

#include <cstdint>
#include <exception>
#include <string>

namespace Quenda {

typedef boost::error_info<struct TagDescriptionTag, std::string> TagDescription;
typedef boost::error_info<struct TagFilenameTag, std::string> TagFilename;
typedef boost::error_info<struct TagCallStackTag, std::string> TagCallStack;

// Root of the host's exception family; details travel as the attachments above.
class QUENDA_HOST_API Exception : public virtual std::exception, public virtual boost::exception {
public:
    ~Exception() noexcept override;
    // The description attachment, or the type name when there is none.
    const char* what() const noexcept override;
};

// The call stack of the calling thread as text, one frame a line.
QUENDA_HOST_API std::string GetCallStack();

namespace Core {

class QUENDA_HOST_API CoreException : public virtual Exception {
public:
    ~CoreException() noexcept override;
};

class QUENDA_HOST_API MemoryException : public virtual CoreException {
public:
    MemoryException(const std::string& description, std::uint64_t size);
    ~MemoryException() noexcept override;

    const std::string& GetDescription() const noexcept { return description; }
    std::uint64_t GetSize() const noexcept { return size; }

private:
    std::string description;
    std::uint64_t size;
};

} // namespace Core
} // namespace Quenda
