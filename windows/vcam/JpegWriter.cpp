/*
 * Writes a complete baseline JPEG into the caller's buffer, made of flat 8x8 blocks, so no cosine
 * transform is needed. Write checks the size, has Headers put out the tables, then asks the colour
 * callback for samples and feeds them to one BlockCoder per component. All bytes pass through
 * Output, which goes on counting beyond the capacity, so whether the picture fits is decided once
 * at the end. Headers and the coders use the same count arrays, which keeps the announced tables
 * and the written codes in step.
 */
#include "JpegWriter.h"

#include <array>

namespace VirtualCapture {
namespace {

// The DC tables of the JPEG standard's example (Annex K.3, K.4). The AC tables hold the end of
// block alone: no block here has an AC coefficient.
constexpr std::array<std::uint8_t, 16> DC_LUMA_BITS{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Entry i is the number of codes of length i + 1. The entries must add up to 12, one code for each
// value in DC_VALUES: here 3 of two bits and 9 longer ones.
constexpr std::array<std::uint8_t, 16> DC_CHROMA_BITS{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 12> DC_VALUES{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<std::uint8_t, 16> AC_BITS{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t END_OF_BLOCK = 0x00;
constexpr int BLOCK = 8;
constexpr int MCU_WIDTH = 16;

struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};

// Canonical Huffman codes for the symbols 0..11 of a DC table.
std::array<Code, 12> DcCodes(const std::array<std::uint8_t, 16>& counts)
{
    std::array<Code, 12> codes{};
    std::uint16_t code = 0;
    std::size_t symbol = 0;
    // Codes of one length count upwards, and going to the next length appends a zero bit. For
    // luma, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, symbol 6 gets 1110 and symbol 7 gets
    // 11110.
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[static_cast<std::size_t>(length - 1)]; ++i, ++symbol)
            codes[DC_VALUES[symbol]] = {code++, static_cast<std::uint8_t>(length)};
        code = static_cast<std::uint16_t>(code << 1);
    }
    return codes;
}

class Output {
public:
    Output(std::uint8_t* data, std::size_t capacity) : data(data), capacity(capacity) {}

    void Byte(std::uint8_t b)
    {
        // Past the end nothing is stored but the count still grows, which is how Fits learns of
        // the overflow.
        if (used < capacity)
            data[used] = b;
        ++used;
    }
    void Word(int w)
    {
        Byte(static_cast<std::uint8_t>(w >> 8));
        Byte(static_cast<std::uint8_t>(w & 0xff));
    }
    // Entropy-coded bits, with the 0xFF bytes stuffed as the format needs.
    void Bits(std::uint32_t value, int count)
    {
        // Highest bit first. A partly filled byte stays in pending between calls, so codes run on
        // across byte borders.
        for (int i = count - 1; i >= 0; --i) {
            pending = static_cast<std::uint8_t>(pending << 1 | ((value >> i) & 1));
            if (++pendingBits == 8)
                FlushByte();
        }
    }
    void PadBits()
    {
        // Fills the last byte with ones, since a marker has to start on a byte border. Nothing is
        // added if the bits already end on one.
        while (pendingBits != 0)
            Bits(1, 1);
    }
    std::size_t Used() const { return used; }
    bool Fits() const { return used <= capacity; }

private:
    void FlushByte()
    {
        Byte(pending);
        // The zero tells a decoder that this 0xFF is data and not a marker. Markers are written
        // with Word, which skips this step.
        if (pending == 0xff)
            Byte(0);
        pending = 0;
        pendingBits = 0;
    }

    std::uint8_t* data;
    std::size_t capacity;
    std::size_t used = 0;
    std::uint8_t pending = 0;
    int pendingBits = 0;
};

void Table(Output& out, int classAndId, const std::uint8_t* counts, const std::uint8_t* values, int valueCount)
{
    out.Byte(static_cast<std::uint8_t>(classAndId));
    for (int i = 0; i < 16; ++i)
        out.Byte(counts[i]);
    for (int i = 0; i < valueCount; ++i)
        out.Byte(values[i]);
}

void Headers(Output& out, int width, int height)
{
    out.Word(0xffd8); // SOI
    // JFIF: full-range BT.601, as webcams' MJPG is read.
    out.Word(0xffe0);
    out.Word(16);
    for (const char c : {'J', 'F', 'I', 'F', '\0'})
        out.Byte(static_cast<std::uint8_t>(c));
    for (const int b : {1, 1, 0, 0, 1, 0, 1, 0, 0})
        out.Byte(static_cast<std::uint8_t>(b));
    // Two quantisation tables of ones.
    out.Word(0xffdb);
    // Segment lengths include their own two bytes but not the marker. Here each table takes one
    // byte for its number and 64 for its values: 132 in all.
    out.Word(2 + 2 * 65);
    for (int table = 0; table < 2; ++table) {
        out.Byte(static_cast<std::uint8_t>(table));
        for (int i = 0; i < 64; ++i)
            out.Byte(1);
    }
    // Baseline frame: Y sampled 2x1, Cb and Cr 1x1.
    out.Word(0xffc0);
    out.Word(8 + 3 * 3);
    out.Byte(8);
    out.Word(height);
    out.Word(width);
    out.Byte(3);
    // Component number, sampling factors (horizontal in the high half, vertical in the low) and
    // quantisation table.
    for (const auto& c : {std::array<int, 3>{1, 0x21, 0}, {2, 0x11, 1}, {3, 0x11, 1}}) {
        out.Byte(static_cast<std::uint8_t>(c[0]));
        out.Byte(static_cast<std::uint8_t>(c[1]));
        out.Byte(static_cast<std::uint8_t>(c[2]));
    }
    out.Word(0xffc4);
    // Four tables of 17 bytes (class and number, then 16 counts), two with 12 values and two with
    // 1: 96 with the length itself.
    out.Word(2 + 4 * 17 + 2 * 12 + 2 * 1);
    Table(out, 0x00, DC_LUMA_BITS.data(), DC_VALUES.data(), 12);
    Table(out, 0x01, DC_CHROMA_BITS.data(), DC_VALUES.data(), 12);
    Table(out, 0x10, AC_BITS.data(), &END_OF_BLOCK, 1);
    Table(out, 0x11, AC_BITS.data(), &END_OF_BLOCK, 1);
    out.Word(0xffda);
    out.Word(6 + 2 * 3);
    out.Byte(3);
    // The second number picks the DC table in its high half and the AC table in its low half, so Y
    // uses tables 0 and both chroma components tables 1.
    for (const auto& c : {std::array<int, 2>{1, 0x00}, {2, 0x11}, {3, 0x11}}) {
        out.Byte(static_cast<std::uint8_t>(c[0]));
        out.Byte(static_cast<std::uint8_t>(c[1]));
    }
    out.Byte(0);
    out.Byte(63);
    out.Byte(0);
}

class BlockCoder {
public:
    explicit BlockCoder(const std::array<std::uint8_t, 16>& dcCounts) : dc(DcCodes(dcCounts)) {}

    // A flat block of one sample value: its DC difference, then the end of block.
    void Flat(Output& out, std::uint8_t value)
    {
        // The DC coefficient of a flat block is 8 times the level-shifted sample, and quantisation
        // by one leaves it as it is. Differences stay within 2040 either way, so the category
        // never exceeds 11.
        const int coefficient = 8 * (static_cast<int>(value) - 128);
        const int diff = coefficient - previous;
        previous = coefficient;
        int magnitude = diff < 0 ? -diff : diff;
        int category = 0;
        while (magnitude != 0) {
            ++category;
            magnitude >>= 1;
        }
        out.Bits(dc[static_cast<std::size_t>(category)].bits, dc[static_cast<std::size_t>(category)].length);
        // Negative differences are sent as diff + 2^category - 1. A first luma sample of 120 gives
        // -64: category 7, code 11110, then 63 in seven bits, 0111111.
        if (category != 0)
            out.Bits(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << category) - 1 : diff), category);
        out.Bits(0, 1); // end of block: the one AC code, "0"
    }

private:
    std::array<Code, 12> dc;
    // Differences run from block to block within one component, starting from 0, so each component
    // needs its own coder.
    int previous = 0;
};

} // namespace

std::size_t JpegWriter::Write(std::uint8_t* data, std::size_t capacity, int width, int height, const BlockColour& colour)
{
    // Only whole 16x8 units are written, with no padding of the edges, so any other size is
    // refused before the buffer is touched.
    if (width <= 0 || height <= 0 || width % MCU_WIDTH != 0 || height % BLOCK != 0)
        return 0;
    Output out(data, capacity);
    Headers(out, width, height);
    BlockCoder luma(DC_LUMA_BITS), cb(DC_CHROMA_BITS), cr(DC_CHROMA_BITS);
    for (int y = 0; y < height; y += BLOCK) {
        for (int x = 0; x < width; x += MCU_WIDTH) {
            // Each block takes its colour from its top left pixel. The order two Y, one Cb, one Cr
            // follows from the 2x1 sampling declared in the frame header.
            const Sample left = colour(x, y);
            const Sample right = colour(x + BLOCK, y);
            luma.Flat(out, left.y);
            luma.Flat(out, right.y);
            // The chroma block covers both: the pattern keeps them alike where it matters.
            cb.Flat(out, left.cb);
            cr.Flat(out, left.cr);
        }
    }
    out.PadBits();
    out.Word(0xffd9); // EOI
    // On 0 for lack of room the buffer already holds the beginning of the picture, so its contents
    // must not be used.
    return out.Fits() ? out.Used() : 0;
}

} // namespace VirtualCapture
