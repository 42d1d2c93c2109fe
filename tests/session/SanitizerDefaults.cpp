// FFmpeg 5.1's lavfi device peeks every output of its graph on each read and, when the input is
// closed, never frees the frame still peeked on the outputs that did not win the read: one
// frame per closed two-stream input, inside libavfilter. The emulated capture input is lavfi,
// so LeakSanitizer is told to pass over allocations made by libavfilter; every other leak, ours
// included (an input or decoder not closed is allocated by libavformat or libavcodec), still fails
// the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libavfilter.so\n";
}

// libavutil has no frame pointers: the fast unwinder stops inside av_malloc and the suppression
// above would never see libavfilter on the stack.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// glog stamps every message with mktime, whose time-zone state glibc guards with a lock of its
// own that ThreadSanitizer cannot see: messages written by the session's worker and by the host
// thread at once look like a race inside tzset.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n";
}
