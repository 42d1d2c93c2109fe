/*
 * Finds the gap that the muxer left for the Duration in a Matroska header and later fills it in
 * place. The constructor walks the elements from the EBML head through the Segment to its Info,
 * and stores the offsets only as far as the layout matches. Update rereads the Info's data, puts
 * the Duration over the gap, recomputes the checksum and writes the block back at the same size. A
 * durationOffset below 0 marks a failed search and turns Update into a no-op, so the header must
 * have reached the output before construction.
 */
#include "Recording/MatroskaDuration.h"

#include "Output/OutputFile.h"

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/intfloat.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace Kestrix {
namespace Capture {
namespace {

constexpr std::uint32_t ID_EBML = 0x1A45DFA3;
constexpr std::uint32_t ID_SEGMENT = 0x18538067;
constexpr std::uint32_t ID_INFO = 0x1549A966;
constexpr std::uint32_t ID_CRC32 = 0xBF;
constexpr std::uint32_t ID_VOID = 0xEC;
// A Duration element: its two-byte ID, a one-byte size of 8 and the double.
constexpr std::uint8_t DURATION_HEAD[] = {0x44, 0x89, 0x88};
constexpr std::int64_t DURATION_ELEMENT_SIZE = 11;
constexpr std::size_t CRC_SIZE = 4;
// The header the muxer writes before the first cluster is well within this.
constexpr std::size_t HEADER_READ = 4096;

// Offsets count from the start of the bytes read, which is the start of the file, so they serve as
// file offsets too. start is where the ID begins; dataSize leaves out the head.
struct Element {
    std::uint32_t id = 0;
    std::int64_t start = 0;
    std::int64_t dataStart = 0;
    std::int64_t dataSize = 0;
};

// Reads one element head at pos; false past the bytes given or for a malformed head.
bool ReadElement(const std::vector<std::uint8_t>& bytes, std::int64_t pos, Element& element)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (pos >= size)
        return false;
    element.start = pos;
    const std::uint8_t first = bytes[static_cast<std::size_t>(pos)];
    int idLength = 1;
    // The number of leading zero bits in the first byte tells the ID's length: 0xEC has none and
    // is one byte long, 0x1A has three and is four bytes long. The marker bit stays part of an ID.
    while (idLength <= 4 && !(first & (0x80 >> (idLength - 1))))
        ++idLength;
    if (idLength > 4 || pos + idLength > size)
        return false;
    element.id = 0;
    for (int i = 0; i < idLength; ++i)
        element.id = (element.id << 8) | bytes[static_cast<std::size_t>(pos + i)];
    pos += idLength;
    if (pos >= size)
        return false;
    const std::uint8_t sizeFirst = bytes[static_cast<std::size_t>(pos)];
    int sizeLength = 1;
    while (sizeLength <= 8 && !(sizeFirst & (0x80 >> (sizeLength - 1))))
        ++sizeLength;
    if (sizeLength > 8 || pos + sizeLength > size)
        return false;
    // A size drops its marker bit, unlike an ID: 0x88 is one byte with the value 8, and 0x40 0x02
    // is two bytes with the value 2.
    std::uint64_t value = sizeFirst & (0xFF >> sizeLength);
    for (int i = 1; i < sizeLength; ++i)
        value = (value << 8) | bytes[static_cast<std::size_t>(pos + i)];
    element.dataStart = pos + sizeLength;
    // An unknown size (all ones) is only valid for the Segment, which is walked, not skipped.
    element.dataSize = static_cast<std::int64_t>(value);
    return true;
}

} // namespace

MatroskaDuration::MatroskaDuration(OutputFile& output) : output(output)
{
    if (!output.Seekable())
        return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(output.Size(), HEADER_READ)));
    if (bytes.empty() || !output.ReadAt(0, bytes.data(), bytes.size()))
        return;
    Element element;
    if (!ReadElement(bytes, 0, element) || element.id != ID_EBML)
        return;
    if (!ReadElement(bytes, element.dataStart + element.dataSize, element) || element.id != ID_SEGMENT)
        return;
    // The Segment's own size is not used; the walk ends at the Info or at the end of the bytes
    // read.
    std::int64_t pos = element.dataStart;
    Element info;
    for (;;) {
        if (!ReadElement(bytes, pos, info))
            return;
        if (info.id == ID_INFO)
            break;
        pos = info.dataStart + info.dataSize;
    }
    // Update rewrites the Info as a whole, so one that reaches past the bytes read is left alone.
    if (info.dataStart + info.dataSize > static_cast<std::int64_t>(bytes.size()))
        return;
    Element child;
    for (pos = info.dataStart; pos < info.dataStart + info.dataSize; pos = child.dataStart + child.dataSize) {
        if (!ReadElement(bytes, pos, child))
            return;
        // A checksum counts only as the first child, because it covers the data that follows it.
        if (child.id == ID_CRC32 && child.dataSize == static_cast<std::int64_t>(CRC_SIZE) && pos == info.dataStart)
            crcOffset = child.dataStart;
        // The whole Void must be as long as a Duration element, head included: 1 byte of ID, 1 of
        // size and 9 of data make 11, the same as 2 + 1 + 8. Nothing after it has to move.
        if (child.id == ID_VOID && child.dataStart + child.dataSize - child.start == DURATION_ELEMENT_SIZE) {
            durationOffset = child.start;
            break;
        }
    }
    if (durationOffset < 0)
        return;
    infoOffset = info.dataStart;
    infoSize = info.dataSize;
}

void MatroskaDuration::Update(double durationMs)
{
    if (durationOffset < 0)
        return;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(infoSize));
    if (!output.ReadAt(infoOffset, data.data(), data.size()))
        return;
    // The offset was taken when the gap was still a Void; later calls overwrite the earlier
    // Duration at the same place.
    std::uint8_t* duration = data.data() + (durationOffset - infoOffset);
    std::memcpy(duration, DURATION_HEAD, sizeof(DURATION_HEAD));
    AV_WB64(duration + sizeof(DURATION_HEAD), av_double2int(durationMs));
    if (crcOffset >= 0) {
        // The checksum leaves out its own element. With a one-byte ID and a one-byte size its
        // value starts at 2, so the sum begins at byte 6. It must be computed after the new
        // Duration is in place.
        const std::size_t covered = static_cast<std::size_t>(crcOffset - infoOffset) + CRC_SIZE;
        const std::uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX, data.data() + covered,
                                      data.size() - covered)
            ^ UINT32_MAX;
        AV_WL32(data.data() + (crcOffset - infoOffset), crc);
    }
    output.WriteAt(infoOffset, data.data(), data.size());
}

} // namespace Capture
} // namespace Kestrix
