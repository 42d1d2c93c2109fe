#include "support/LibjpegDecoder.h"

#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

namespace Quenda {
namespace Bench {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: a jump back into
// Decode, which then answers false.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}

} // namespace

struct LibjpegDecoder::State {
    jpeg_decompress_struct info{};
    JumpingErrors errors{};
};

LibjpegDecoder::LibjpegDecoder(int width, int height, Transform transform)
    : state(new State()), width(width), height(height), transform(transform)
{
    state->info.err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = &JumpBack;
    jpeg_create_decompress(&state->info);
    // Whole MCU rows of 16 lines for 4:2:2 luma (8 for its chroma): room for the last, partial one.
    const int rows = (height + 15) / 16 * 16;
    planes[0].resize(std::size_t(Line(0)) * std::size_t(rows));
    planes[1].resize(std::size_t(Line(1)) * std::size_t(rows));
    planes[2].resize(std::size_t(Line(2)) * std::size_t(rows));
}

LibjpegDecoder::~LibjpegDecoder()
{
    jpeg_destroy_decompress(&state->info);
}

bool LibjpegDecoder::Decode(const std::uint8_t* bytes, std::size_t size)
{
    jpeg_decompress_struct& info = state->info;
    if (setjmp(state->errors.back)) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || int(info.image_width) != width
        || int(info.image_height) != height || info.num_components != 3 || info.comp_info[0].h_samp_factor != 2
        || info.comp_info[0].v_samp_factor != 1 || info.comp_info[1].h_samp_factor != 1
        || info.comp_info[1].v_samp_factor != 1 || info.comp_info[2].h_samp_factor != 1
        || info.comp_info[2].v_samp_factor != 1) {
        jpeg_abort_decompress(&info);
        return false;
    }
    info.raw_data_out = TRUE;
    info.out_color_space = JCS_YCbCr;
    info.dct_method = transform == Transform::Fast ? JDCT_IFAST : JDCT_ISLOW;
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    // One MCU row: 8 lines of every plane (luma 2x1 keeps luma's rows as chroma's).
    JSAMPROW rows[3][DCTSIZE];
    JSAMPARRAY parts[3] = {rows[0], rows[1], rows[2]};
    while (info.output_scanline < info.output_height) {
        const int first = int(info.output_scanline);
        for (int plane = 0; plane < 3; ++plane)
            for (int line = 0; line < DCTSIZE; ++line)
                rows[plane][line] = planes[plane].data() + std::size_t(first + line) * std::size_t(Line(plane));
        if (jpeg_read_raw_data(&info, parts, DCTSIZE) == 0) {
            jpeg_abort_decompress(&info);
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace Bench
} // namespace Quenda
