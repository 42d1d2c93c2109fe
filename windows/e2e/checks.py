"""The checks of scripts/windows-e2e.sh over what its run left in the run folder: the listings,
the conversion check's output from both builds, what each recording and the snapshot hold, the
property sheet and the device profile. Prints one line per check; exits 1 when one fails."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402

run = sys.argv[1]
failed, passed = [], []

# Colours: the camera's bars after a JPEG round trip, the range change and 4:2:0 come back within
# a few steps; a lost chroma plane (0/255) or a swapped one is far outside.
COLOUR_TOLERANCE = 6
RGB_TOLERANCE = 10
NOMINAL = 333333  # the camera's 30 fps interval, in 100 ns
# What a loaded machine may leave out at the very end: the recording stops on the wall clock while
# the last frames and chunks are still on their way through the dshow input and the decoder (seen
# on two cores busy with a build: 86 to 90 frames, all consecutive). A gap inside is never allowed.
TAIL_FRAMES = 3
TAIL_SECONDS = 0.1


def check(what, ok):
    print(("ok    " if ok else "FAIL  ") + what)
    (passed if ok else failed).append(what)
    return ok


def path(name):
    return os.path.join(run, name)


def load(name):
    with open(path(name)) as f:
        return json.load(f)


def listings():
    devices = {d["name"]: d for d in load("devices.json")["devices"]}
    camera = devices.get("Kestrix Virtual Camera")
    microphone = devices.get("Kestrix Virtual Microphone")
    check("the virtual camera and microphone are listed", camera is not None and microphone is not None)
    if camera and microphone:
        sizes = [(s["width"], s["height"]) for s in camera["settings"]]
        check("camera sizes 1920x1080, 1280x720, 640x480, 320x240: %s" % sizes,
              sizes == [(1920, 1080), (1280, 720), (640, 480), (320, 240)])
        rates = camera["settings"][2]["frame_rates"]
        check("640x480 offers the driver's 30 and 15 fps and the common rates between",
              all(r in rates for r in ("10000000/333333", "5000000/333333", "30/1", "25/1")))
        check("camera's property page listed as filter settings",
              [s["kind"] for s in camera["system_settings"]] == ["filter"])
        audio = [(s["channels"], s["sample_rate"], s["layout"]) for s in microphone["settings"]]
        check("microphone formats: %s" % audio, audio == [(2, 48000, "stereo"), (1, 44100, "mono")])
    keys = ("id", "name", "settings", "system_settings", "type")
    emulated = {d["name"]: d for d in load("devices-emulated.json")["devices"]}
    for name in ("Kestrix Virtual Camera", "Kestrix Virtual Microphone"):
        a, b = devices.get(name), emulated.get(name)
        same = a is not None and b is not None and all(a[k] == b[k] for k in keys)
        check("%s: Wine's listing equals the emulation's over the same description" % name, same)
    # The profile written under Wine, replayed on Linux: the whole listing, device for device.
    replayed = load("devices-replayed.json")["devices"]
    wine = load("devices.json")["devices"]
    differ = [k for a, b in zip(wine, replayed) for k in keys if a[k] != b[k]]
    check("profile --from-system replayed on Linux lists what Wine's tool listed (%d devices%s)"
          % (len(replayed), ", differs in " + ", ".join(sorted(set(differ))) if differ else ""),
          len(replayed) == len(wine) and not differ)
    return devices


def conversions():
    linux, windows = path("convert-linux"), path("convert-windows")
    with open(os.path.join(windows, "status")) as f:
        status = f.read().strip()
    check("the conversion check's own verdict under Wine (flat frames against their values): exit %s" % status,
          status == "0")
    names = sorted(n for n in os.listdir(linux) if n.endswith(".yuv"))
    check("the conversion check wrote %d cases on Linux and the same under Wine" % len(names),
          len(names) >= 10 and names == sorted(n for n in os.listdir(windows) if n.endswith(".yuv")))
    for name in names:
        with open(os.path.join(linux, name), "rb") as f:
            a = f.read()
        b = b""
        if os.path.exists(os.path.join(windows, name)):
            with open(os.path.join(windows, name), "rb") as f:
                b = f.read()
        worst = max((abs(x - y) for x, y in zip(a, b)), default=255) if len(a) == len(b) else 255
        check("conversion %s: Windows build within 1 of the Linux build (largest difference %d)" % (name[:-4], worst),
              worst <= 1)


def recording(name, subtype, width, height, seconds, keep_all):
    summary = load(name + ".json")
    file = path(name + ".mkv")
    video = frames.video_frames(file, width, height)
    n = len(video)
    check("%s: %d frames at %dx%d in the file, as the summary's %d written"
          % (name, n, width, height, summary["video"]["frames_written"]), n > 0 and n == summary["video"]["frames_written"])
    if not video:
        return
    want = frames.signature(subtype, width, height, NOMINAL)
    wrong = [f.signature for f in video if f.signature != want]
    check("%s: every frame carries the signature of %s %dx%d at 30 fps (%04x)%s"
          % (name, subtype, width, height, want, ", not %04x" % wrong[0] if wrong else ""), not wrong)
    counters = [f.counter for f in video]
    breaks = frames.counter_breaks(counters, 1 << 16)
    backwards = [i for i in breaks if (counters[i] - counters[i - 1]) % (1 << 16) > 1 << 15 or counters[i] == counters[i - 1]]
    check("%s: frame counters rise, never repeat or go back (%d..%d)" % (name, counters[0], counters[-1]), not backwards)
    missing = sum((counters[i] - counters[i - 1] - 1) % (1 << 16) for i in breaks if i not in backwards)
    reported = summary["late"] + summary["dropped"]
    check("%s: %d frames missing between the first and the last, the summary reports %d (late %d, dropped %d)"
          % (name, missing, reported, summary["late"], summary["dropped"]), missing <= reported)
    expected = round(seconds * 10000000 / NOMINAL)
    if keep_all:
        check("%s: every frame kept: %d consecutive of %d (at most %d short at the end)" % (name, n, expected, TAIL_FRAMES),
              missing == 0 and n >= expected - TAIL_FRAMES)
    worst = max(f.colour_error() for f in video)
    check("%s: colour bars within %d of BT.601 in every frame (largest error %d)" % (name, COLOUR_TOLERANCE, worst),
          worst <= COLOUR_TOLERANCE)
    samples, channels = frames.audio_samples(file)
    first = samples[0::channels]
    same = all(samples[i::channels] == first for i in range(1, channels))
    breaks = frames.counter_breaks(first, 1 << 16)
    rate = summary["audio"]["sample_rate"]
    check("%s: audio continuous: the sample counter steps by one through %d samples (%.3f s), every channel alike%s"
          % (name, len(first), len(first) / rate, ", %d breaks, first at %d" % (len(breaks), breaks[0]) if breaks else ""),
          same and not breaks)
    check("%s: all the audio: %.3f s of %.1f (at most %.1f s short at the end)" % (name, len(first) / rate, seconds, TAIL_SECONDS),
          len(first) == summary["audio"]["samples_written"] and len(first) >= (seconds - TAIL_SECONDS) * rate)


def snapshot():
    colours, counter, sig = frames.rgb_colours(path("snapshot.png"), 640, 480)
    want = frames.signature("YUY2", 640, 480, NOMINAL)
    check("snapshot: signature of YUY2 640x480 at 30 fps (%04x, read %04x)" % (want, sig), sig == want)
    worst = max(abs(a - b) for got, exp in zip(colours, frames.bar_rgb()) for a, b in zip(got, exp))
    check("snapshot: colour bars within %d in RGB (largest error %d)" % (RGB_TOLERANCE, worst), worst <= RGB_TOLERANCE)


def settings():
    with open(path("settings.txt")) as f:
        check("settings lists the filter's page", f.read().startswith("filter\t"))
    with open(path("sheet.txt")) as f:
        sheet = dict(line.rstrip("\n").split(": ", 1) for line in f if ": " in line)
    # Wine's frame puts "Properties for" before the caption it is given.
    caption = sheet.get("caption", "")
    check("settings --show: a sheet captioned with the filter's name (%r)" % caption,
          caption.endswith("Kestrix Virtual Camera filter"))
    check("settings --show: the sheet holds the camera's page (%r)" % sheet.get("page"),
          sheet.get("page") == "Kestrix Virtual Camera settings page")
    with open(path("show.status")) as f:
        status = f.read().strip()
    check("settings --show returned by itself once the sheet was closed: exit %s" % status, status == "0")


listings()
conversions()
recording("yuy2", "YUY2", 640, 480, 3, True)
recording("mjpg-720p", "MJPG", 1280, 720, 1, False)
recording("mjpg-1080p", "MJPG", 1920, 1080, 3, True)
snapshot()
settings()
print("%d passed, %d failed" % (len(passed), len(failed)))
sys.exit(1 if failed else 0)
