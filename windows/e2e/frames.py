"""Reads back what the virtual camera and microphone put into every frame and sample
(windows/vcam/Pattern.h): the frame counter, the capability's signature, the colour bars, the
audio's sample counter. Files are decoded with the build machine's ffmpeg."""
import array
import struct
import subprocess

CELL = 16
BITS = 16
# BT.601 limited range, as the camera draws them: white, yellow, cyan, green, magenta, red, blue, black.
BARS = [(235, 128, 128), (210, 16, 146), (170, 166, 16), (145, 54, 34),
        (106, 202, 222), (81, 90, 240), (41, 240, 110), (16, 128, 128)]
FOURCC = {"YUY2": 0x32595559, "MJPG": 0x47504A4D}


def signature(subtype, width, height, interval):
    """CRC-16/CCITT-FALSE of the capability, as the camera computes it."""
    data = struct.pack("<IIIQ", FOURCC[subtype], width, height, interval)
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def _bits(plane, width, row):
    value = 0
    for i in range(BITS):
        value = value << 1 | (plane[(row * CELL + CELL // 2) * width + i * CELL + CELL // 2] > 128)
    return value


def bar_points(width, height):
    """Where each bar is sampled: its middle, clear of the edges that chroma subsampling blends."""
    bar = width // 8 // CELL * CELL
    y = 2 * CELL + (height - 2 * CELL) // 2
    return [(b * bar + bar // 2, y) for b in range(8)]


class Frame:
    def __init__(self, data, width, height):
        luma = width * height
        chroma = luma // 4
        y, u, v = data[:luma], data[luma:luma + chroma], data[luma + chroma:]
        self.counter = _bits(y, width, 0)
        self.signature = _bits(y, width, 1)
        self.colours = [(y[py * width + px], u[(py // 2) * (width // 2) + px // 2], v[(py // 2) * (width // 2) + px // 2])
                        for px, py in bar_points(width, height)]

    def colour_error(self):
        return max(abs(a - b) for got, want in zip(self.colours, BARS) for a, b in zip(got, want))


def video_frames(path, width, height):
    """Every frame of the file's video, as yuv420p: passed through as stamped (a rate-fixing output
    would drop the start-up's frames stamped close together; the muxer's complaint about their
    equal millisecond stamps is silenced, a frame short shows in the count)."""
    size = width * height * 3 // 2
    proc = subprocess.Popen(["ffmpeg", "-v", "fatal", "-i", path, "-map", "0:v:0", "-vsync", "passthrough", "-f", "rawvideo",
                             "-pix_fmt", "yuv420p", "-"], stdout=subprocess.PIPE)
    frames = []
    while True:
        data = proc.stdout.read(size)
        if len(data) < size:
            break
        frames.append(Frame(data, width, height))
    proc.wait()
    return frames


def rgb_colours(path, width, height):
    """The bars and the counter of a still (PNG), in RGB."""
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          stdout=subprocess.PIPE, check=True).stdout
    colours = [tuple(data[(py * width + px) * 3:(py * width + px) * 3 + 3]) for px, py in bar_points(width, height)]
    luma = bytes(data[i * 3 + 1] for i in range(width * 2 * CELL))
    return colours, _bits(luma, width, 0), _bits(luma, width, 1)


def bar_rgb():
    """The bars in RGB (BT.601, limited range), as a converter to RGB should give them."""
    out = []
    for y, u, v in BARS:
        c, d, e = 1.164 * (y - 16), u - 128, v - 128
        out.append(tuple(max(0, min(255, round(x))) for x in (c + 1.596 * e, c - 0.392 * d - 0.813 * e, c + 2.017 * d)))
    return out


def audio_samples(path):
    """The file's audio as signed 16-bit samples (all channels, interleaved) and the channel count."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channels",
                            "-of", "csv=p=0", path], stdout=subprocess.PIPE, check=True, text=True).stdout
    channels = int(probe.strip())
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le",
                           "-"], stdout=subprocess.PIPE, check=True).stdout
    samples = array.array("h")
    samples.frombytes(data)
    return samples, channels


def counter_breaks(values, modulo):
    """Positions where a counter does not step by one (a gap, a repeat or a shuffle)."""
    return [i for i in range(1, len(values)) if (values[i] - values[i - 1]) % modulo != 1]
