/*
 * Takes a recording from its first byte to its final name. The constructor sorts the name into
 * regular file or in-place output and refuses what cannot work, Open obtains the descriptor, the
 * writing calls fill it, and Commit syncs, closes and renames, falling back to KeepBeside when the
 * name is taken. If Commit never ran, the destructor discards the temporary file. The flag
 * regular, set only in the constructor, picks the way through the later calls, and position and
 * size are tracked here instead of being asked from the descriptor.
 */
#include "Output/OutputFile.h"

#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Hosting/Interrupt.h"
#include "Output/FileCalls.h"
#include "Output/FilePlacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace Kestrix {
namespace Capture {
namespace {

namespace fs = std::filesystem;

// A recording kept beside a name it could not take: NAME.1.mkv, NAME.2.mkv, ... for one that
// ended well, NAME.partial.mkv, NAME.partial.2.mkv, ... for one that did not.
constexpr int BESIDE_ATTEMPTS = 1000;
constexpr char PARTIAL_TAG[] = "partial";
// The longest file name most filesystems take, in bytes.
constexpr std::size_t NAME_MAX_BYTES = 255;

std::string Folder(const std::string& file)
{
    const std::size_t slash = file.find_last_of(PATH_SEPARATORS);
    if (slash == std::string::npos)
        return ".";
    // A separator at index 0 is the root and has to stay: "/a.mkv" gives "/", while "out/a.mkv"
    // gives "out".
    return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

std::string LeafName(const std::string& file)
{
    const std::size_t slash = file.find_last_of(PATH_SEPARATORS);
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Names reach the tool as UTF-8 (Qt's arguments); Windows' narrow file calls would read them in
// the ANSI code page.
fs::path PathOf(const std::string& name)
{
    return fs::u8path(name);
}

// NAME.TAG.EXT beside target, the stem cut (on a character's boundary) where the whole would be
// longer than a file name may be.
std::string BesideName(const std::string& target, const std::string& tag)
{
    const std::string leaf = LeafName(target);
    const std::size_t dot = leaf.rfind('.');
    // A dot at index 0 starts a hidden file's name and no extension, so ".mkv" is all stem.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? leaf.substr(0, dot) : leaf;
    const std::string ending = "." + tag + (hasExtension ? leaf.substr(dot) : std::string());
    // With a 255-byte leaf ending in ".mkv" and the tag "1", the stem has 251 bytes and the ending
    // ".1.mkv" 6, so the stem is cut to 249. An ending that fills the limit by itself leaves the
    // stem uncut.
    if (stem.size() + ending.size() > NAME_MAX_BYTES && ending.size() < NAME_MAX_BYTES) {
        std::size_t keep = NAME_MAX_BYTES - ending.size();
        // stem[keep] is the first byte to be dropped. If it is a UTF-8 continuation byte
        // (10xxxxxx), the cut would split a character, so it moves back until the lead byte goes
        // too.
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
        stem.resize(keep);
    }
    const std::size_t slash = target.find_last_of(PATH_SEPARATORS);
    return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + stem + ending;
}

bool Exists(const std::string& name)
{
    std::error_code error;
    // Looks at a link itself, so one that points nowhere still counts as present. A name that may
    // not be looked at counts as well, which leaves the decision to MayReplace.
    return fs::symlink_status(PathOf(name), error).type() != fs::file_type::not_found || error.value() == EACCES;
}

} // namespace

OutputFile::OutputFile(std::string pathValue, bool overwriteValue)
    : path(std::move(pathValue)), target(path), overwrite(overwriteValue)
{
    if (IsStandardOutput())
        return;
    const std::string shown = EscapeText(path);
    std::error_code error;
    const fs::file_status status = fs::status(PathOf(path), error);
    // fs::status follows links, so a link to nothing lands here too. This case has to come before
    // the test of error below, because a missing file may set error as well.
    if (status.type() == fs::file_type::not_found) {
        // Refused before any device is opened rather than once the first frame is in.
        if (!fs::is_directory(PathOf(Folder(path)), error))
            throw RunError(shown + ": cannot write in " + EscapeText(Folder(path)) + " (no such folder)");
        if (const int refused = FolderRefusal(Folder(path)))
            throw RunError(shown + ": cannot write in " + EscapeText(Folder(path)) + " (" + std::strerror(refused) + ")");
        regular = true;
        // A dangling link is written through to where it points.
        const fs::path link = fs::read_symlink(PathOf(path), error);
        // A relative link counts from the folder it lies in: "out/a.mkv" pointing to "../b.mkv"
        // gives "out/../b.mkv". Where there is no link, read_symlink reports an error and target
        // stays equal to path.
        if (!error && !link.empty())
            target = link.is_absolute() ? link.u8string() : Folder(path) + "/" + link.u8string();
        return;
    }
    if (error)
        throw RunError(shown + ": " + error.message());
    if (status.type() == fs::file_type::directory)
        throw RunError(shown + ": is a folder, not a file");
    if (status.type() == fs::file_type::regular) {
        if (!overwrite)
            throw RunError(shown + ": the file exists (-y replaces it)");
        regular = true;
        // Renaming over a link would replace the link; replace the file it names instead.
        if (fs::is_symlink(fs::symlink_status(PathOf(path), error))) {
            const fs::path resolved = fs::canonical(PathOf(path), error);
            if (!error)
                target = resolved.u8string();
        }
        // -y replaces what the user could have overwritten, nothing more.
        if (const int refused = MayReplace(target))
            throw RunError(shown + ": " + std::strerror(refused));
        // Being allowed to write the old file is not enough: the temporary file is created in its
        // folder and renamed there.
        if (const int refusedFolder = FolderRefusal(Folder(target)))
            throw RunError(
                shown + ": cannot write in " + EscapeText(Folder(target)) + " (" + std::strerror(refusedFolder) + ")");
    }
    // A FIFO, a device or a socket is written in place: nothing of it can be lost.
}

OutputFile::~OutputFile()
{
    // Commit sets committed before it can throw, so a recording whose sync failed stays under its
    // temporary name instead of being removed here.
    if (!committed)
        Discard();
    if (fd >= 0 && !IsStandardOutput())
        CloseFile(fd);
}

std::string OutputFile::Extension() const
{
    // Taken from path, not target: for a link, the name the user gave decides.
    const std::string leaf = LeafName(path);
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = leaf.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

void OutputFile::Open()
{
    if (fd >= 0)
        return;
    if (IsStandardOutput()) {
        UseBinaryStandardOutput();
        fd = 1;
        return;
    }
    if (regular) {
        // Created in the target's folder, not the link's, so that the later rename stays within
        // one folder.
        fd = CreateTemporary(Folder(target), temporary);
        if (fd < 0)
            throw RunError(
                EscapeText(path) + ": cannot write in " + EscapeText(Folder(target)) + " (" + std::strerror(errno) + ")");
        SetUnfinishedFile(temporary);
        return;
    }
    fd = OpenInPlace(path, recordingEnded);
}

bool OutputFile::Write(const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        std::int64_t written = 0;
        if (regular) {
            // The offset is passed each time because WriteAt and ReadAt may have moved the
            // descriptor's own position in between.
            written = WriteAtOffset(fd, data, length, position);
        } else {
            if (!WaitWritable(fd, recordingEnded, error))
                return false;
            written = WriteToStream(fd, data, length);
        }
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // A call may take only part of the data. Counting what it took means that position and
        // size are right even if the next round fails.
        data += written;
        length -= static_cast<std::size_t>(written);
        position += written;
        // Rewriting earlier bytes leaves the size alone: at size 1000, a seek to 100 and a write
        // of 50 give position 150 and size still 1000.
        size = std::max(size, position);
    }
    return true;
}

std::int64_t OutputFile::Seek(std::int64_t offset, int whence)
{
    if (!regular) {
        error = ESPIPE;
        return -1;
    }
    std::int64_t next = offset;
    // Any other whence counts as SEEK_SET. Moving past the end is allowed and changes size only
    // with the next Write.
    if (whence == SEEK_CUR)
        next = position + offset;
    else if (whence == SEEK_END)
        next = size + offset;
    if (next < 0) {
        error = EINVAL;
        return -1;
    }
    position = next;
    return position;
}

bool OutputFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t length)
{
    // Patches existing bytes but never extends the file: 20 bytes at offset 90 of a 100-byte file
    // are refused.
    if (!regular || offset + static_cast<std::int64_t>(length) > size)
        return false;
    return WriteAtOffset(fd, data, length, offset) == static_cast<std::int64_t>(length);
}

bool OutputFile::ReadAt(std::int64_t offset, std::uint8_t* data, std::size_t length) const
{
    if (!regular || offset < 0 || offset + static_cast<std::int64_t>(length) > size)
        return false;
    return ReadAtOffset(fd, data, length, offset) == static_cast<std::int64_t>(length);
}

bool OutputFile::OutOfSpace() const
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC || error == EFBIG;
}

void OutputFile::MarkComplete()
{
    // Takes size, not position, which may stand earlier after a Seek.
    completeSize = size;
}

void OutputFile::CutToComplete()
{
    if (!regular || fd < 0)
        return;
    // Without an earlier MarkComplete this empties the file, as completeSize starts at 0. If the
    // cut fails, size and position keep describing the uncut file.
    if (Truncate(fd, completeSize) == 0) {
        size = completeSize;
        position = completeSize;
    }
}

OutputFile::Placement OutputFile::Commit(bool wellEnded)
{
    // A second call answers an empty placement whatever the first reported, so the caller has to
    // keep the first answer.
    if (committed)
        return {};
    committed = true;
    if (!regular || temporary.empty())
        return {};
    // The data reaches the disk before the name does; otherwise a power cut after the rename could
    // leave a damaged file in the old one's place. EINVAL means that the file does not support
    // syncing.
    if (Sync(fd) != 0 && errno != EINVAL)
        throw RunError(EscapeText(path) + ": cannot write the file (" + std::strerror(errno) + ")");
    // Asked again at the end: the file may have become another's, or read-only, meanwhile.
    const bool replacing = overwrite && wellEnded && Exists(target);
    const int refused = replacing ? MayReplace(target) : 0;
    // Needs the open descriptor, so it comes before CloseFile.
    if (replacing && refused == 0)
        TakeOverAttributes(fd, target);
    // Windows renames no file that is open.
    CloseFile(fd);
    fd = -1;
    // A second press from here on finds the recording finished and names no temporary file.
    SetUnfinishedFile({});
    // A file that turned up after the Exists test is not replaced even with -y. The EEXIST from
    // this call leads to KeepBeside.
    const int failure = replacing && refused == 0 ? PlaceReplacing(temporary, target)
                                                  : PlaceWithoutReplacing(temporary, target);
    if (failure == 0) {
        temporary.clear();
        return {};
    }
    if (failure == EEXIST) {
        std::string why = "another file took the name while recording";
        if (refused != 0)
            why = std::string("may not be replaced (") + std::strerror(refused) + ")";
        else if (!wellEnded && overwrite)
            why = "the recording did not end as asked, so the existing file stays";
        return KeepBeside(wellEnded, why);
    }
    return {temporary, EscapeText(path) + ": cannot put the file in place (" + std::strerror(failure)
            + "); the recording is kept in " + EscapeText(temporary)};
}

OutputFile::Placement OutputFile::KeepBeside(bool wellEnded, const std::string& why)
{
    int failure = EEXIST;
    // The move itself tests whether a name is free, so nobody can take it between a check and the
    // rename. Only EEXIST leads to the next name; after any other failure, or 1000 taken names,
    // the recording keeps its temporary name.
    for (int attempt = 1; attempt <= BESIDE_ATTEMPTS && failure == EEXIST; ++attempt) {
        std::string tag = wellEnded ? std::to_string(attempt) : std::string(PARTIAL_TAG);
        if (!wellEnded && attempt > 1)
            tag += "." + std::to_string(attempt);
        const std::string beside = BesideName(target, tag);
        failure = PlaceWithoutReplacing(temporary, beside);
        if (failure == 0) {
            temporary.clear();
            return {beside, EscapeText(path) + ": " + why + "; the " + (wellEnded ? "" : "partial ")
                    + "recording is kept as " + EscapeText(beside)};
        }
    }
    return {temporary, EscapeText(path) + ": " + why + "; the " + (wellEnded ? "" : "partial ")
            + "recording is kept in " + EscapeText(temporary)};
}

void OutputFile::Discard()
{
    // Empty before Open, for an output written in place and after a successful rename.
    if (temporary.empty())
        return;
    // Windows may refuse to delete an open file, so the descriptor goes first; -1 keeps the
    // destructor from closing it again.
    if (fd >= 0) {
        CloseFile(fd);
        fd = -1;
    }
    SetUnfinishedFile({});
    // The destructor calls this, so a failed removal must not throw.
    std::error_code ignored;
    fs::remove(PathOf(temporary), ignored);
    temporary.clear();
}

} // namespace Capture
} // namespace Kestrix
