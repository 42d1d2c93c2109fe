#!/usr/bin/env python3
"""Makes the import libraries the Windows DLLs link against, from the real libraries' export
lists: every symbol the objects leave undefined (and neither they, the mingw-w64 runtime nor the
SDK's libraries define) must be exported by one of the dependencies' Linux shared libraries, the
same sources built for Linux. C names match as they are; C++ names match exactly or, where
Windows' 4-byte `long` changes the mangling, by their demangled signatures with every integer
type named by its size (so a 64-bit quantity passed as `long` on Windows finds nothing). Each
dependency then gets a .def of the names the DLLs use, under its Windows DLL name, and dlltool
turns it into an import library. A name no library exports fails the check, with who uses it.

    imports.py LIBDIR OBJECT...
"""
import os
import re
import subprocess
import sys

MINGW = 'x86_64-w64-mingw32'
LINUX = '/usr/lib/x86_64-linux-gnu'
# Windows DLL name, Linux library. The DLL names are those the dependencies' own Windows builds
# produce (FFmpeg's shared build, Qt's, CMake's for glog and gflags, b2 --layout=system for Boost).
DEPENDENCIES = [
    ('avdevice-59.dll', 'libavdevice.so.59'),
    ('avformat-59.dll', 'libavformat.so.59'),
    ('avcodec-59.dll', 'libavcodec.so.59'),
    ('avutil-57.dll', 'libavutil.so.57'),
    ('swscale-6.dll', 'libswscale.so.6'),
    ('swresample-4.dll', 'libswresample.so.4'),
    ('Qt5Core.dll', 'libQt5Core.so.5'),
    ('libglog.dll', 'libglog.so.1'),
    ('libgflags.dll', 'libgflags.so.2.2'),
    ('libboost_thread.dll', 'libboost_thread.so.1.74.0'),
    ('libboost_chrono.dll', 'libboost_chrono.so.1.74.0'),
    ('libboost_system.dll', 'libboost_system.so.1.74.0'),
    ('libyuv.dll', 'libyuv.so.0'),
]
# What the mingw-w64 runtime and the SDK resolve at link time.
TOOLCHAIN = [
    '/usr/lib/gcc/%s/12-posix/libstdc++.dll.a' % MINGW,
    '/usr/lib/gcc/%s/12-posix/libgcc.a' % MINGW,
    '/usr/lib/gcc/%s/12-posix/libgcc_s.a' % MINGW,
    '/usr/lib/gcc/%s/12-posix/libgcc_eh.a' % MINGW,
] + ['/usr/%s/lib/lib%s.a' % (MINGW, name) for name in (
    'mingw32', 'mingwex', 'msvcrt', 'moldname', 'kernel32', 'advapi32', 'shell32', 'user32', 'ole32',
    'oleaut32', 'strmiids', 'uuid', 'winpthread')]
# Names the Windows build of a dependency exports and its Linux build cannot, because the library
# itself has a Windows implementation: Boost.Thread's win32 branch declares these with
# BOOST_THREAD_DECL (boost/thread/win32/thread_data.hpp, boost/thread/detail/thread.hpp) where the
# pthread branch has inline functions or other helpers.
WINDOWS_ONLY = {
    'boost::this_thread::interruptible_wait(void*, boost::detail::mono_platform_timepoint const&)':
        'libboost_thread.dll',
    'boost::this_thread::get_id()': 'libboost_thread.dll',
    'boost::thread::get_id() const': 'libboost_thread.dll',
}
DATA_TYPES = set('BDRGSVu')


def nm(args):
    result = subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.splitlines()


def demangle(names):
    if not names:
        return []
    result = subprocess.run(['c++filt'], input='\n'.join(names) + '\n', check=True, stdout=subprocess.PIPE,
                            text=True)
    return result.stdout.splitlines()


INTEGERS_WINDOWS = [('unsigned long long', 'U64'), ('long long', 'S64'), ('unsigned long', 'U32'),
                    ('unsigned int', 'U32'), ('long', 'S32'), ('int', 'S32')]
INTEGERS_LINUX = [('unsigned long long', 'U64'), ('long long', 'S64'), ('unsigned long', 'U64'),
                  ('unsigned int', 'U32'), ('long', 'S64'), ('int', 'S32')]


def sized(demangled, table):
    for name, size in table:
        demangled = re.sub(r'(?<![\w:])%s(?![\w])' % name.replace(' ', r'\s+'), size, demangled)
    # Literals in template arguments carry their type as a suffix (1000000000l, 60ll).
    return re.sub(r'\b(\d+)(ull|ll|ul|u|l)\b', r'\1', demangled)


def objects_symbols(objects):
    undefined, defined = {}, set()
    for line in nm(['%s-nm' % MINGW, '-A'] + objects):
        # path:symbol-type-name, or path:        U name
        path, _, rest = line.partition(':')
        parts = rest.split()
        if len(parts) == 2 and parts[0] == 'U':
            name = parts[1]
            name = name[len('__imp_'):] if name.startswith('__imp_') else name
            undefined.setdefault(name, set()).add(os.path.basename(path))
        elif len(parts) == 3:
            defined.add(parts[2])
    return undefined, defined


def toolchain_symbols(cache):
    stamp = ' '.join('%s:%d' % (lib, os.path.getmtime(lib)) for lib in TOOLCHAIN if os.path.exists(lib))
    if os.path.exists(cache):
        with open(cache, encoding='utf-8') as f:
            if f.readline().rstrip('\n') == stamp:
                return set(f.read().split())
    names = set()
    for line in nm(['%s-nm' % MINGW, '--defined-only', '-g'] + [lib for lib in TOOLCHAIN if os.path.exists(lib)]):
        parts = line.split()
        if len(parts) == 3:
            names.add(parts[2][len('__imp_'):] if parts[2].startswith('__imp_') else parts[2])
    with open(cache, 'w', encoding='utf-8') as f:
        f.write(stamp + '\n' + '\n'.join(sorted(names)) + '\n')
    return names


def linux_exports(library):
    exports = {}
    for line in nm(['nm', '-D', '--defined-only', os.path.join(LINUX, library)]):
        parts = line.split()
        if len(parts) == 3:
            exports[parts[2].split('@')[0]] = parts[1]
    return exports


def main():
    libdir, objects = sys.argv[1], sys.argv[2:]
    os.makedirs(libdir, exist_ok=True)
    undefined, defined = objects_symbols(objects)
    toolchain = toolchain_symbols(os.path.join(libdir, 'toolchain.symbols'))
    needed = sorted(name for name in undefined if name not in defined and name not in toolchain)
    needed_demangled = dict(zip(needed, demangle(needed)))

    chosen = {dll: {} for dll, _ in DEPENDENCIES}
    how = {'exact': 0, 'signature': 0, 'windows-only': 0}
    remaining = set(needed)
    for dll, library in DEPENDENCIES:
        exports = linux_exports(library)
        by_signature = {}
        cpp = [name for name in exports if name.startswith('_Z')]
        for name, text in zip(cpp, demangle(cpp)):
            by_signature.setdefault(sized(text, INTEGERS_LINUX), name)
        for name in sorted(remaining):
            kind = exports.get(name)
            if kind is not None:
                how['exact'] += 1
            elif name.startswith('_Z'):
                twin = by_signature.get(sized(needed_demangled[name], INTEGERS_WINDOWS))
                kind = exports.get(twin) if twin else None
                how['signature'] += kind is not None
            if kind is not None:
                chosen[dll][name] = kind in DATA_TYPES
                remaining.discard(name)
    for name in sorted(remaining):
        dll = WINDOWS_ONLY.get(needed_demangled[name])
        if dll:
            chosen[dll][name] = False
            how['windows-only'] += 1
            remaining.discard(name)
    if remaining:
        for name in sorted(remaining):
            print('windows-check: no library exports %s (%s), used by %s' % (
                needed_demangled[name], name, ', '.join(sorted(undefined[name]))), file=sys.stderr)
        sys.exit(1)

    libs = []
    for dll, names in chosen.items():
        if not names:
            continue
        stem = os.path.splitext(dll)[0]
        stem = stem[3:] if stem.startswith('lib') else stem
        definition = os.path.join(libdir, stem + '.def')
        with open(definition, 'w', encoding='utf-8') as f:
            f.write('LIBRARY %s\nEXPORTS\n' % dll)
            for name, data in sorted(names.items()):
                f.write('  %s%s\n' % (name, ' DATA' if data else ''))
        implib = os.path.join(libdir, 'lib%s.dll.a' % stem)
        subprocess.run(['%s-dlltool' % MINGW, '-d', definition, '-D', dll, '-l', implib], check=True)
        libs.append(implib)
    for response in ('host.libs', 'plugin.libs'):
        with open(os.path.join(libdir, response), 'w', encoding='utf-8') as f:
            f.write('\n'.join(libs) + '\n')
    with open(os.path.join(libdir, 'imports.stamp'), 'w', encoding='utf-8') as f:
        f.write(''.join('%s %d\n' % (dll, len(names)) for dll, names in chosen.items() if names))
        f.write('matched: %d by name, %d by signature, %d Windows-only\n' % (
            how['exact'], how['signature'], how['windows-only']))


if __name__ == '__main__':
    main()
