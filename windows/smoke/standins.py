#!/usr/bin/env python3
"""Builds the stand-in DLLs of the smoke run: for each dependency's .def (the names the plug-in
and the host stand-in import from it, see windows/check/imports.py) one DLL that exports exactly
those names. A name the hand-written stand-in source of that dependency defines does what that
source says; every other function is a stub that ends the run naming itself, every other datum
zero-filled storage.

    standins.py LIBDIR OUTDIR HANDOBJECT...   (HANDOBJECT named after its .def less
                                              the version: Qt5Core.o, glog.o, avcodec.o)
"""
import os
import subprocess
import sys

MINGW = 'x86_64-w64-mingw32'


def read_def(path):
    dll, names = None, []
    with open(path, encoding='utf-8') as f:
        for line in f:
            words = line.split()
            if words[:1] == ['LIBRARY']:
                dll = words[1]
            elif words and words[0] != 'EXPORTS':
                names.append((words[0], 'DATA' in words[1:]))
    return dll, names


def defined(obj):
    out = subprocess.run(['%s-nm' % MINGW, '--defined-only', obj], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    return {line.split()[2] for line in out.splitlines() if len(line.split()) == 3}


def main():
    libdir, outdir, hand = sys.argv[1], sys.argv[2], sys.argv[3:]
    hand_objects = {os.path.splitext(os.path.basename(obj))[0]: obj for obj in hand}
    unexpected = [obj for name, obj in hand_objects.items() if name == 'unexpected']
    built = []
    for def_name in sorted(os.listdir(libdir)):
        if not def_name.endswith('.def'):
            continue
        stem = def_name[:-len('.def')]
        dll, names = read_def(os.path.join(libdir, def_name))
        own = hand_objects.get(stem.split('-')[0])
        have = defined(own) if own else set()
        stubs = [(name, data) for name, data in names if name not in have]
        asm = os.path.join(outdir, stem + '.stubs.s')
        with open(asm, 'w', encoding='utf-8') as f:
            for index, (name, data) in enumerate(stubs):
                if data:
                    f.write('\t.data\n\t.globl %s\n\t.balign 16\n%s:\n\t.zero 256\n' % (name, name))
                else:
                    f.write('\t.text\n\t.globl %s\n\t.def %s; .scl 2; .type 32; .endef\n%s:\n'
                            '\tleaq .Lname%d(%%rip), %%rcx\n\tjmp kestrix_standin_unexpected\n'
                            '\t.section .rdata,"dr"\n.Lname%d:\n\t.asciz "%s"\n' % (name, name, name, index, index, name))
        obj = asm[:-2] + '.o'
        subprocess.run(['%s-as' % MINGW, '-o', obj, asm], check=True)
        target = os.path.join(outdir, dll)
        subprocess.run(['%s-g++-posix' % MINGW, '-shared', '-o', target, obj] + ([own] if own else []) + unexpected
                       + [os.path.join(libdir, def_name), '-Wl,--no-undefined'], check=True)
        built.append('%s: %d names, %d written for the run, %d stubs' % (dll, len(names), len(names) - len(stubs),
                                                                         len(stubs)))
    print('\n'.join(built))


if __name__ == '__main__':
    main()
