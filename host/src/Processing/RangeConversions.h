#pragma once

#include "LibyuvConversions.h"

namespace Quenda {
namespace Proc {

// Full-range YUV (JPEG's 0..255, as an MJPEG decoder hands it out) to the limited range the
// target formats carry, with 4:2:2 chroma brought to 4:2:0 in the same pass over the frame.
// Neither libyuv (no range conversion) nor libswscale's unscaled shortcuts (which copy the
// samples as they are) do this in one pass, and libswscale's general path costs about as much
// as decoding the frame.
//
// The arithmetic is libswscale's own, so that the result is what the libswscale route gave
// within one code value: its range mapping on 15-bit samples, and for 4:2:2 its bilinear 2:1
// vertical chroma filter, taps 1/8, 3/8, 3/8, 1/8 over source chroma rows 2j-1 .. 2j+2 (edges
// repeated). That keeps libswscale's chroma phase for a 4:2:0 target: each output chroma row
// sits halfway between the two luma rows it covers.
//
// A 4:2:2 frame of odd height is left to libswscale: it scales h chroma rows to (h+1)/2 at a
// ratio that is not 2, which this pass does not reproduce; so is one under eight rows, where
// libswscale bends its filter to fit.
LibyuvConversion FindRangeConversion(AVPixelFormat source, AVPixelFormat target, int height);
// The same with the wider build of the pass (AVX2, where the processor has it and the compiler
// builds it) or without it: the two must give the same bytes.
LibyuvConversion FindRangeConversion(AVPixelFormat source, AVPixelFormat target, int height, bool wide);
// Whether the pass above takes its wider build on this processor.
bool RangePassCanBeWide();

} // namespace Proc
} // namespace Quenda
