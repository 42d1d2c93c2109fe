#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Kestrix {
namespace Capture {

// The file a command writes, named literally (no FFmpeg protocol: "rec-21:06.mkv" and
// "http://x" are file names). A regular file is written as a temporary file in the same folder
// and takes the name only at Commit: without -y never over a file that is there by then, and
// with -y only for a recording that ended well, so a run that fails leaves whatever was there
// before untouched. A FIFO or a device is written in place; "-" is standard output.
//
// No call waits on a reader past an interrupt: opening a FIFO nobody reads and writing to a
// pipe nobody empties give up once Ctrl-C or SIGTERM came.
//
// Construction and Commit/Discard on the thread that owns the command; Open and the writing
// calls on one thread at a time (the writer's).
class OutputFile {
public:
    // Throws RunError when the name is a folder, or an existing file and overwrite is false.
    OutputFile(std::string path, bool overwrite);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Path() const { return path; }
    bool IsStandardOutput() const { return path == "-"; }
    // The part of the name after its last '.', lower case; empty when it has none.
    std::string Extension() const;

    // Creates the temporary file, or opens the FIFO, device or standard output. Throws RunError.
    void Open();
    bool IsOpen() const { return fd >= 0; }
    bool Seekable() const { return regular; }

    // Writes all of it at the current position; false (with Error() set) when that failed.
    bool Write(const std::uint8_t* data, std::size_t size);
    // lseek semantics, -1 with Error() set on failure; a FIFO or pipe cannot seek.
    std::int64_t Seek(std::int64_t offset, int whence);
    std::int64_t Size() const { return size; }
    // Overwrites bytes already written without moving the position (regular files only).
    bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t size);
    // Reads back bytes already written (regular files only); false when they are not there.
    bool ReadAt(std::int64_t offset, std::uint8_t* data, std::size_t size) const;
    int Error() const { return error; }
    // The write failed for want of room (a full disk, or the file size limit).
    bool OutOfSpace() const;

    // Everything written so far forms a playable file: a later failure cuts back to here.
    void MarkComplete();
    std::int64_t CompleteSize() const { return completeSize; }
    // Cuts the file back to the last complete point (regular files only).
    void CutToComplete();

    // Any thread: the recording has ended; from now on waiting for a reader (of a FIFO, or of a
    // pipe that stopped taking data) gives up as it does after an interrupt, so that -t ends
    // the run whatever the output is doing.
    void EndWaiting() { recordingEnded.store(true); }

    // Where Commit put the recording when not at its name, and why.
    struct Placement {
        // Empty when the recording took its name.
        std::string keptAs;
        // What happened, for stderr (file names escaped); empty when it took its name.
        std::string message;
    };
    // Gives the temporary file its name. wellEnded: the recording is what the user asked for;
    // only such a one replaces a file (and only with -y). When the name cannot be taken the
    // recording stays beside it (a free name that says why, or the temporary file) and the
    // placement says where. Throws RunError when the file cannot be finished on disk.
    Placement Commit(bool wellEnded = true);
    // Removes the temporary file (never the named one).
    void Discard();

private:
    Placement KeepBeside(bool wellEnded, const std::string& why);

    std::string path;
    std::string target;
    std::string temporary;
    int fd = -1;
    bool regular = false;
    bool overwrite = false;
    bool committed = false;
    std::int64_t position = 0;
    std::int64_t size = 0;
    std::int64_t completeSize = 0;
    int error = 0;
    std::atomic<bool> recordingEnded{false};
};

} // namespace Capture
} // namespace Kestrix
