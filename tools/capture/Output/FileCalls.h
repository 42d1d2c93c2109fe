#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Kestrix {
namespace Capture {

// The system's file calls OutputFile makes, as each system has them (FileCallsPosix.cpp,
// FileCallsWindows.cpp). Names are UTF-8; descriptors are the C runtime's. Calls answering -1
// leave the reason in errno. Any thread, one descriptor on one thread at a time.

// What separates folders in a file name.
extern const char PATH_SEPARATORS[];

// The temporary name does not grow with the target's, so that any name the system takes works.
inline constexpr char TEMPORARY_PREFIX[] = ".kestrix-";
inline constexpr char TEMPORARY_SUFFIX[] = ".part";

// 0 when this user may create files in the folder, else the errno value that says why not
// (Windows leaves the answer to the creation itself).
int FolderRefusal(const std::string& folder);

// A new file of a name nobody uses (PREFIX, six characters, SUFFIX) in folder, readable too (the
// Matroska header is read back), with the permissions a new file gets; name receives it.
int CreateTemporary(const std::string& folder, std::string& name);

// Opens a FIFO, a device or another file that is not regular, in place. A FIFO nobody reads
// is waited for, saying so once on stderr, until a reader comes, the user interrupts (throws
// Interrupted) or the recording ends (throws RunError); another failure throws RunError.
int OpenInPlace(const std::string& path, const std::atomic<bool>& recordingEnded);

// Standard output takes bytes as they are (no text-mode line endings).
void UseBinaryStandardOutput();

// Waits until a pipe or FIFO takes data without blocking. False with error set when the reader
// went (EPIPE), the wait failed, or after an interrupt or the end of the recording no data was
// taken for the reader's grace (ECANCELED).
bool WaitWritable(int fd, const std::atomic<bool>& recordingEnded, int& error);

// Writes up to size bytes to a pipe, FIFO or device said writable; 0 when it took none.
std::int64_t WriteToStream(int fd, const std::uint8_t* data, std::size_t size);
// Writes or reads at offset in a regular file.
std::int64_t WriteAtOffset(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset);
std::int64_t ReadAtOffset(int fd, std::uint8_t* data, std::size_t size, std::int64_t offset);
int Truncate(int fd, std::int64_t size);
int Sync(int fd);
void CloseFile(int fd);

} // namespace Capture
} // namespace Kestrix
