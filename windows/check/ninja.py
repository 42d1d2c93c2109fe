#!/usr/bin/env python3
"""Writes the Ninja file of the Windows check: every plug-in source to an object, every plug-in
header compiled on its own, moc output of each Q_OBJECT/Q_GADGET/Q_NAMESPACE file, the host
stand-in's portable units to objects, then the import libraries, the two DLLs and their checks.

    ninja.py ROOT OUT
"""
import os
import re
import shlex
import sys

MOC_INPUT = re.compile(r'^\s*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)\b', re.M)
# Units of the host stand-in that reach into the emulated machine; on Windows the system is real.
HOST_EMULATION_ONLY = {'src/Host/DeviceListener.cpp'}


def files(root, top, suffixes):
    found = []
    for folder, _, names in os.walk(os.path.join(root, top)):
        for name in names:
            if name.endswith(suffixes):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def esc(path):
    return path.replace('$', '$$').replace(' ', '$ ').replace(':', '$:')


def main():
    root, out = sys.argv[1], sys.argv[2]
    q = shlex.quote
    here = os.path.join(root, 'windows', 'check')
    lines = []
    w = lines.append
    w('ninja_required_version = 1.10')
    w('root = %s' % esc(root))
    w("wdir = %s" % esc(out))
    w('cxx = %s' % os.environ.get('KESTRIX_WINDOWS_CXX', 'x86_64-w64-mingw32-g++-posix'))
    warnings = '-Wall -Wextra -Wpedantic -Wconversion -Wno-sign-conversion -Werror -Wno-unused-parameter'
    common = ('-std=c++17 %s -DGLOG_NO_ABBREVIATED_SEVERITIES -DUNICODE -D_UNICODE -DNOMINMAX '
              '-I$root/plugin -I$root/host/include -I$root/platform/include -isystem $wdir/include' % warnings)
    w('plugin_flags = %s' % common)
    w('host_flags = %s -DKESTRIX_HOST_BUILD -I$root/host/src' % common)
    w('moc = /usr/lib/qt5/bin/moc')
    w('py = python3')
    w('')
    w('rule cxx\n  command = $launcher $cxx $flags -O2 -MD -MF $out.d -c $in -o $out\n  deps = gcc\n  depfile = $out.d\n'
      '  description = compile $in')
    w('rule header\n  command = printf \'#include "%s"\\n\' $header | $cxx $plugin_flags -fsyntax-only -x c++ - '
      '-MD -MF $out.d -MT $out && touch $out\n  deps = gcc\n  depfile = $out.d\n  description = header $header')
    w('rule moc\n  command = $moc -D_WIN32 -DWIN32 -I$root/plugin -I$root/host/include -I$root/platform/include '
      '$mocflags $in -o $out\n  description = moc $in')
    w('rule imports\n  command = $py %s $wdir/lib $in\n  description = import libraries from the Linux exports'
      % esc(os.path.join(here, 'imports.py')))
    w('rule dll\n  command = $cxx -shared -o $out $in $libs -Wl,--no-undefined -Wl,--out-implib,$implib '
      '-Wl,--major-image-version,0 $ldflags\n  description = link $out')
    w('rule exports\n  command = $py %s $in $expected $allowed && touch $out\n  description = check $in'
      % esc(os.path.join(here, 'exports.py')))
    w('launcher = %s' % os.environ.get('KESTRIX_WINDOWS_LAUNCHER', ''))
    w('')

    plugin_objects, header_stamps, host_objects = [], [], []
    moc_dir = os.path.join(out, 'moc')
    for source in files(root, 'plugin', ('.cpp',)):
        obj = '$wdir/obj/%s.o' % source
        deps = ''
        with open(os.path.join(root, source), encoding='utf-8') as f:
            if MOC_INPUT.search(f.read()):
                # A source with its own Q_OBJECT includes the moc output under its base name.
                moc_out = '$wdir/moc/%s.moc' % os.path.splitext(os.path.basename(source))[0]
                w('build %s: moc $root/%s\n  mocflags = -i' % (moc_out, source))
                deps = ' || %s' % moc_out
        w('build %s: cxx $root/%s%s\n  flags = $plugin_flags -I$wdir/moc' % (obj, source, deps))
        plugin_objects.append(obj)
    for header in files(root, 'plugin', ('.h',)):
        stamp = '$wdir/headers/%s.ok' % header
        w('build %s: header $root/%s\n  header = %s' % (stamp, header, header[len('plugin/'):]))
        header_stamps.append(stamp)
        with open(os.path.join(root, header), encoding='utf-8') as f:
            if MOC_INPUT.search(f.read()):
                generated = '$wdir/moc/moc_%s.cpp' % os.path.splitext(os.path.basename(header))[0]
                w('build %s: moc $root/%s\n  mocflags = -f%s' % (generated, header, header[len('plugin/'):]))
                obj = '$wdir/obj/moc/moc_%s.o' % os.path.splitext(os.path.basename(header))[0]
                w('build %s: cxx %s\n  flags = $plugin_flags' % (obj, generated))
                plugin_objects.append(obj)
    for source in files(root, 'host/src', ('.cpp',)):
        if source[len('host/'):] in HOST_EMULATION_ONLY:
            continue
        obj = '$wdir/obj/%s.o' % source
        w('build %s: cxx $root/%s\n  flags = $host_flags' % (obj, source))
        host_objects.append(obj)

    # Every platform name the plug-in relies on, against the SDK's: compiled, never linked.
    subset = '$wdir/obj/check/PlatformSubset.o'
    w('build %s: cxx %s\n  flags = $plugin_flags' % (subset, esc(os.path.join(here, 'PlatformSubset.cpp'))))

    sdk = '-lole32 -loleaut32 -luser32 -lstrmiids -luuid'
    w('build $wdir/lib/imports.stamp: imports %s %s | %s' % (' '.join(host_objects), ' '.join(plugin_objects),
                                                             esc(os.path.join(here, 'imports.py'))))
    w('build $wdir/dll/kestrix_host.dll | $wdir/lib/libkestrix_host.dll.a: dll %s | $wdir/lib/imports.stamp' %
      ' '.join(host_objects))
    w('  implib = $wdir/lib/libkestrix_host.dll.a')
    w('  libs = @$wdir/lib/host.libs %s' % sdk)
    w('build $wdir/dll/kestrix_dshow.dll | $wdir/lib/libkestrix_dshow.dll.a: dll %s | $wdir/lib/imports.stamp '
      '$wdir/lib/libkestrix_host.dll.a' % ' '.join(plugin_objects))
    w('  implib = $wdir/lib/libkestrix_dshow.dll.a')
    w('  libs = $wdir/lib/libkestrix_host.dll.a @$wdir/lib/plugin.libs %s' % sdk)
    allowed = esc(os.path.join(here, 'allowed-imports.txt'))
    w('build $wdir/dll/kestrix_dshow.ok: exports $wdir/dll/kestrix_dshow.dll | %s %s\n  expected = Registrator\n'
      '  allowed = %s' % (allowed, esc(os.path.join(here, 'exports.py')), allowed))
    w('build all: phony $wdir/dll/kestrix_dshow.ok $wdir/dll/kestrix_host.dll %s %s' % (subset, ' '.join(header_stamps)))
    w('default all')
    with open(os.path.join(out, 'build.ninja'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print('%d %d %d' % (len(plugin_objects), len(header_stamps), len(host_objects)))


if __name__ == '__main__':
    main()
