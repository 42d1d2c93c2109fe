#!/usr/bin/env bash
# Plants Windows faults in the plug-in one at a time, in a scratch copy of the working tree, and
# runs the Windows check on each: every one must make it fail. 1 to 11 are faults of a Windows
# build; 12 to 14 are faults only the Wine run can see. Prints, per fault, the step that
# failed and its first line, and for a fault the lint stops, what the check does without the lint.
# Not part of CI (a few minutes).
#   bash windows/check/plant-faults.sh [--against FILE] [FAULT...]
# --against FILE also runs another windows-check.sh (an older one, say) on each fault and reports
# whether that one failed too. FAULT: the fault numbers to plant (all when none is given).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
against=
faults=()
while [ $# -gt 0 ]; do
  case "$1" in
    --against) against=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    [0-9]*) faults+=("$1"); shift ;;
    *) echo "plant-faults: unknown argument '$1' ([--against FILE] [FAULT...])" >&2; exit 2 ;;
  esac
done

scratch="$root/build/windows-faults"
rm -rf "$scratch/src" && mkdir -p "$scratch/src"
# Tracked and new files alike, so what is checked is the tree as it stands.
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$scratch/src")
src="$scratch/src"
# The other check runs from inside the copy, where it finds its root as it would in a clone.
[ -z "$against" ] || cp "$against" "$src/scripts/against-windows-check.sh"

plant() {
  python3 - "$src" "$1" <<'EOF'
import sys
src, number = sys.argv[1], int(sys.argv[2])
worker = 'plugin/CaptureSession/CaptureWorker.cpp'
# number: (description, file, header to include or None, code appended at the end, replacement)
FAULTS = {
    1: ('<unistd.h> and usleep', worker, '<unistd.h>',
        'namespace { [[maybe_unused]] void PlantedPause() { usleep(1000); } }', None),
    2: ('<pthread.h> and pthread_self', worker, '<pthread.h>',
        'namespace { [[maybe_unused]] bool PlantedSelf() { return pthread_self() != 0; } }', None),
    3: ('a 64-bit microsecond time stored in long', worker, None,
        'namespace { [[maybe_unused]] bool PlantedLate(const Quenda::Kestrix::ICaptureClock& clock, long limit) '
        '{ const long now = clock.GetTime().count(); return now > limit; } }', None),
    4: ('__attribute__((visibility)) on a plug-in function', worker, None,
        '__attribute__((visibility("hidden"))) void PlantedHidden(); void PlantedHidden() {}', None),
    5: ('a variable-length array', worker, None,
        'namespace { [[maybe_unused]] int PlantedSum(int count) { int values[count]; '
        'for (int i = 0; i < count; ++i) values[i] = i; return count > 0 ? values[count - 1] : 0; } }', None),
    6: ('a C++20 designated initialiser', worker, None,
        'namespace { struct PlantedSize { int width; int height; }; '
        '[[maybe_unused]] PlantedSize PlantedHd() { return PlantedSize{.width = 1280, .height = 720}; } }', None),
    7: ('Registrator without __declspec(dllexport)', 'plugin/entry/Registrator.h', None, None,
        ('#define KESTRIX_PLUGIN_EXPORT __declspec(dllexport)', '#define KESTRIX_PLUGIN_EXPORT')),
    8: ('<dlfcn.h> and dlopen', worker, '<dlfcn.h>',
        'namespace { [[maybe_unused]] void* PlantedOpen() { return dlopen("libavdevice.so", 0); } }', None),
    9: ('<sys/mman.h> and mmap', worker, '<sys/mman.h>',
        'namespace { [[maybe_unused]] void* PlantedMap(int fd) { return mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0); } }',
        None),
    10: ('wide strings taken for UTF-32 (4-byte wchar_t)', 'plugin/SafeTypes/DShowMoniker.cpp', '<string>',
         'namespace { static_assert(sizeof(wchar_t) == sizeof(char32_t), "a wide character holds a code point"); '
         '[[maybe_unused]] std::u32string PlantedCodePoints(const std::wstring& text) '
         '{ return std::u32string(reinterpret_cast<const char32_t*>(text.data()), text.size()); } }', None),
    11: ('a call into the emulated machine', worker, '"Emulation/Machine.h"',
         'namespace { [[maybe_unused]] void PlantedReset() { Emulation::Machine::Instance().Reset(); } }', None),
    # What only the Wine run sees.
    12: ('the session factory registered before the monitor factory', 'plugin/entry/Registrator.cpp', None, None,
         ('    registry->RegisterDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW, '
          'DeviceMonitorFactory(&DShow::CreateDeviceMonitor));\n'
          '    registry->RegisterCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW, '
          'CaptureSessionFactory(&DShow::CreateCaptureSession));\n',
          '    registry->RegisterCaptureSessionFactory(Quenda::Proc::ImplNames::DIRECTSHOW, '
          'CaptureSessionFactory(&DShow::CreateCaptureSession));\n'
          '    registry->RegisterDeviceMonitorFactory(Quenda::Proc::ImplNames::DIRECTSHOW, '
          'DeviceMonitorFactory(&DShow::CreateDeviceMonitor));\n')),
    13: ('a second capture graph builder where the filter graph belongs',
         'plugin/CaptureSession/SystemSettings/SystemSettingsProvider.cpp', None, None,
         ('    if (FAILED(CoCreateInstance(CLSID_FilterGraph,', '    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2,')),
    14: ('a device without settings kept silently', 'plugin/DeviceMonitor/DeviceMonitorDShow.cpp', None, None,
         ('        if (device->GetSettings(category).empty()) {', '        if (false) {')),
}
if number == 0:
    print('\n'.join('%d\t%s' % (n, FAULTS[n][0]) for n in sorted(FAULTS)))
    sys.exit(0)
description, path, header, code, replacement = FAULTS[number]
full = '%s/%s' % (src, path)
with open(full, encoding='utf-8') as f:
    text = f.read()
if replacement:
    if replacement[0] not in text:
        sys.exit('plant-faults: %s no longer holds %r' % (path, replacement[0]))
    text = text.replace(replacement[0], replacement[1])
if header:
    first_end = text.index('\n') + 1
    text = text[:first_end] + '#include %s\n' % header + text[first_end:]
if code:
    text = text.rstrip('\n') + '\n\n' + code + '\n'
with open(full, 'w', encoding='utf-8') as f:
    f.write(text)
print(path)
EOF
}

step_of() {
  local log=$1
  if grep -q '^windows-lint:' "$log"; then echo "lint: $(grep -m1 '^windows-lint:' "$log" | sed 's/^windows-lint: //')"
  elif grep -q 'no library exports' "$log"; then
    echo "import libraries: $(grep -m1 'no library exports' "$log" | sed 's/^windows-check: //')"
  elif grep -q 'undefined reference' "$log"; then echo "link: $(grep -m1 'undefined reference' "$log")"
  elif grep -q -E '^windows-check: .*\.dll (exports|imports) ' "$log"; then
    echo "export check: $(grep -m1 -E '^windows-check: .*\.dll (exports|imports) ' "$log" | sed 's/^windows-check: [^ ]*\///' | cut -c1-160)"
  elif grep -q 'error:' "$log"; then
    echo "compile: $(grep -m1 'error:' "$log" | sed 's/^.*\/src\///; s/^\(\.\.\/\)*//')"
  elif grep -q '^windows-smoke: ' "$log"; then echo "Wine run: $(grep -m1 -E 'FAILED|unexpected|^windows-smoke: (no |kestrix|Wine)' "$log" | sed 's/^ *//')"
  else echo "another step: $(tail -n 1 "$log")"
  fi
}

echo "plant-faults: the check on the unchanged tree first"
if ! bash "$src/scripts/windows-check.sh" >"$scratch/baseline.log" 2>&1; then
  echo "plant-faults: the unchanged tree already fails the check; see $scratch/baseline.log" >&2
  exit 1
fi
mapfile -t all < <(plant 0)
[ ${#faults[@]} -gt 0 ] || mapfile -t faults < <(printf '%s\n' "${all[@]}" | cut -f1)
missed=0
for number in "${faults[@]}"; do
  description=$(printf '%s\n' "${all[@]}" | awk -F'\t' -v n="$number" '$1 == n {print $2}')
  changed=$(plant "$number")
  log="$scratch/fault-$number.log"
  if bash "$src/scripts/windows-check.sh" >"$log" 2>&1; then
    echo "fault $number ($description): NOT CAUGHT"
    missed=1
  else
    step=$(step_of "$log")
    echo "fault $number ($description): caught by $step"
    # What the later steps make of a fault the lint stops: a fault only the lint sees is told so.
    if [ "${step%%:*}" = lint ]; then
      if KESTRIX_WINDOWS_LINT=0 bash "$src/scripts/windows-check.sh" >"$log.nolint" 2>&1; then
        echo "  without the lint: passes (only the lint sees it)"
      else
        echo "  without the lint: caught by $(step_of "$log.nolint")"
      fi
    fi
  fi
  if [ -n "$against" ]; then
    if bash "$src/scripts/against-windows-check.sh" >"$log.against" 2>&1; then
      echo "  $(basename "$against") from --against: passes (misses it)"
    else
      echo "  $(basename "$against") from --against: fails too"
    fi
  fi
  cp "$root/$changed" "$src/$changed"
done
[ "$missed" -eq 0 ] || { echo "plant-faults: some faults were not caught" >&2; exit 1; }
echo "plant-faults: every planted fault fails the Windows check"
