#!/usr/bin/env python3
"""Fails on plug-in lines that mingw-w64 accepts but a Windows build with MSVC does not, or that
mean something else where `long` has 4 bytes: POSIX headers and calls, GCC's __attribute__ and
__builtin_ names, and plain `long` (a 64-bit time or size in it is cut to 32 bits on Windows);
also on headers of the emulated machine, which exists only in the Linux build.

Lines inside a branch marked for other systems (`#if !defined(_WIN32)`, `#ifndef _WIN32`, or the
`#else` of `#if defined(_WIN32)` / `#ifdef _WIN32`) are left alone: that is where the plug-in
keeps what only its Linux build sees.

    lint.py ROOT DIR...   (DIR relative to ROOT; every .h and .cpp below it)
"""
import os
import re
import sys

POSIX_HEADERS = re.compile(
    r'^(unistd|pthread|dlfcn|semaphore|sched|poll|fcntl|termios|strings|dirent|spawn|syslog|endian|'
    r'byteswap|execinfo|link|elf|alloca|pwd|grp|netdb|ifaddrs|libgen|glob|fnmatch|ucontext|'
    r'sys/.*|linux/.*|arpa/.*|netinet/.*|asm/.*|bits/.*)\.h$')
POSIX_CALLS = re.compile(
    r'^(usleep|nanosleep|sleep|pthread_\w+|sem_\w+|dlopen|dlsym|dlclose|dlerror|dladdr|clock_gettime|'
    r'clock_nanosleep|gettimeofday|getpid|gettid|fork|vfork|execv\w*|execl\w*|waitpid|mmap|munmap|'
    r'mprotect|sysconf|getpagesize|strcasecmp|strncasecmp|strdup|posix_memalign|fsync|pipe|poll|'
    r'sched_yield|sigaction|setenv|unsetenv|realpath|readlink|backtrace|backtrace_symbols)$')
# The emulated machine is Linux's stand-in for Windows; the plug-in meets the real one there.
EMULATION_HEADERS = re.compile(r'^(Emulation/|Platform/emul/)')
GCC_NAMES = re.compile(r'^(__attribute__|__attribute|__builtin_\w+|__thread|__typeof__|__int128)$')

TOKEN = re.compile(r'[A-Za-z_]\w*|::|->|\S')


def strip_comments_and_strings(text):
    """Blanks comments, string and character literals, keeping every newline so lines still count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r'[^\n]', ' ', text[i + 2:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(c + ' ' * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


WINDOWS = re.compile(r'^(defined\s*\(\s*_WIN32\s*\)|defined\s+_WIN32|_WIN32)$')
NOT_WINDOWS = re.compile(r'^!\s*(defined\s*\(\s*_WIN32\s*\)|defined\s+_WIN32)$')


def lint_file(path, shown):
    with open(path, encoding='utf-8') as f:
        raw = f.read()
    text = strip_comments_and_strings(raw)
    problems = []
    # Each open conditional: (kind, inside non-Windows now) with kind 'win', 'notwin' or 'other'.
    stack = []
    for number, (line, original) in enumerate(zip(text.split('\n'), raw.split('\n')), 1):
        directive = re.match(r'^\s*#\s*(\w+)\s*(.*?)\s*$', line)
        if directive:
            word, rest = directive.groups()
            if word in ('if', 'ifdef', 'ifndef'):
                condition = rest if word == 'if' else ('defined(' + rest + ')' if word == 'ifdef' else '!defined(' + rest + ')')
                kind = 'win' if WINDOWS.match(condition) else 'notwin' if NOT_WINDOWS.match(condition) else 'other'
                stack.append([kind, kind == 'notwin'])
                continue
            if word in ('else', 'elif') and stack:
                top = stack[-1]
                if word == 'else':
                    top[1] = top[0] == 'win'
                else:
                    # An #elif after a Windows test may hold anything; only a plain #else is a marked branch.
                    top[1] = False
                continue
            if word == 'endif' and stack:
                stack.pop()
                continue
        if any(skip for _, skip in stack):
            continue
        if directive and directive.group(1) == 'include':
            header = re.match(r'^[<"]([^>"]+)[>"]', original.split('include', 1)[1].strip())
            if header and POSIX_HEADERS.match(header.group(1)):
                problems.append((number, 'POSIX header <%s>' % header.group(1)))
            elif header and EMULATION_HEADERS.match(header.group(1)):
                problems.append((number, 'emulated-machine header "%s"' % header.group(1)))
            continue
        tokens = TOKEN.findall(line)
        for k, token in enumerate(tokens):
            before = tokens[k - 1] if k > 0 else ''
            after = tokens[k + 1] if k + 1 < len(tokens) else ''
            if GCC_NAMES.match(token):
                problems.append((number, 'GCC-only %s' % token))
            elif POSIX_CALLS.match(token) and after == '(' and before not in ('.', '->') \
                    and not (before == '::' and k > 1 and re.match(r'\w', tokens[k - 2])):
                problems.append((number, 'POSIX call %s' % token))
            elif token == 'long' and before not in ('long',) and after not in ('long', 'double'):
                problems.append((number, '`long` (4 bytes on Windows: use int, std::int64_t or long long)'))
    for number, what in problems:
        print('windows-lint: %s:%d: %s' % (shown, number, what))
    return len(problems)


def main():
    root = sys.argv[1]
    count = 0
    for top in sys.argv[2:]:
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for name in sorted(files):
                if name.endswith(('.h', '.cpp')):
                    path = os.path.join(folder, name)
                    count += lint_file(path, os.path.relpath(path, root))
    if count:
        print('windows-lint: %d problem(s); keep such lines out of the plug-in or in a branch marked '
              '#if !defined(_WIN32)' % count, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
