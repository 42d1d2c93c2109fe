#!/usr/bin/env python3
"""Checks a DLL's export table against the names it must export, exactly, and its imported DLLs
against an allowed list; writes both lists beside the DLL (NAME.exports, NAME.imports).

    exports.py DLL EXPECTED[,EXPECTED...] ALLOWED-FILE
"""
import re
import subprocess
import sys


def main():
    dll, expected, allowed_file = sys.argv[1], sys.argv[2].split(','), sys.argv[3]
    dump = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', dll], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    imports = re.findall(r'^\s*DLL Name: (\S+)', dump, re.M)
    exports = []
    table = re.search(r'\[Ordinal/Name Pointer\] Table[^\n]*\n((?:\s+\[\s*\d+\]\s+\S+\n)*)', dump)
    if table:
        exports = re.findall(r'\]\s+(\S+)', table.group(1))
    stem = dll[:-len('.dll')] if dll.lower().endswith('.dll') else dll
    with open(stem + '.exports', 'w', encoding='utf-8') as f:
        f.write(''.join(name + '\n' for name in exports))
    with open(stem + '.imports', 'w', encoding='utf-8') as f:
        f.write(''.join(name + '\n' for name in imports))
    with open(allowed_file, encoding='utf-8') as f:
        allowed = {line.strip().lower() for line in f if line.strip() and not line.startswith('#')}
    failed = False
    if sorted(exports) != sorted(expected):
        print('windows-check: %s exports %d name(s), not exactly %s: %s%s' % (
            dll, len(exports), ', '.join(expected), ', '.join(exports[:8]), ' ...' if len(exports) > 8 else ''),
            file=sys.stderr)
        failed = True
    for name in imports:
        if name.lower() not in allowed:
            print('windows-check: %s imports %s, which is not in %s' % (dll, name, allowed_file), file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
