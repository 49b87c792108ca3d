#!/usr/bin/env python3
"""Groups the sources of a program into unity files that compile together.

A test or benchmark file spends most of its compile time generating code for the same inline functions
as its neighbours (GoogleTest's, the standard library's, the records it builds); compiled together, each
is generated once. Files are only grouped when no two of them define the same name at file scope
(helpers in an anonymous namespace, fixtures, constants, aliases, macros): in one translation unit those
would collide, and neither may a file define a name that the test helpers' headers another file includes
define. A file that includes <windows.h> (whose macros would reach the files after it) or that
the caller lists (ZORVA_UNITY_ALONE) compiles on its own.

Usage: unity_groups.py OUTPUT TARGET MAX_FILES SOURCE... [--alone SOURCE...]
Writes OUTPUT, a CMake list file that sets UNITY_GROUP on the grouped sources of TARGET.
"""
import os
import re
import sys

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Definitions at the start of a line: the code base does not indent inside namespaces, so every
# file-scope name of a source starts there.
_IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
_PATTERNS = [
    re.compile(r"^(?:template\s*<.*>\s*)?(?:static\s+|inline\s+|constexpr\s+|const\s+)*"
               r"(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(" + _IDENT + r")\b(?!\s*;)"),
    re.compile(r"^using\s+(" + _IDENT + r")\s*="),
    re.compile(r"^namespace\s+(" + _IDENT + r")\s*="),
    re.compile(r"^#\s*define\s+(" + _IDENT + r")"),
    re.compile(r"^typedef\b.*?(" + _IDENT + r")\s*;"),
    # A function or a variable: a type, then the name, then what follows a declared name.
    re.compile(r"^(?!return\b|namespace\b|using\b|TEST|INSTANTIATE|typedef\b|template\b|extern\b|\})"
               r"[A-Za-z_][A-Za-z0-9_:<>,*&\s]*?[\s*&](" + _IDENT + r")\s*(?:\(|=|;|\[|\{)"),
]
# The further names of a declaration that declares several ("int a = 1, b = 2;").
_MORE = re.compile(r",\s*[*&]?(" + _IDENT + r")\s*(?:=|\{|\[)")
_KEYWORDS = {"operator", "main", "if", "for", "while", "switch", "return", "sizeof", "alignas", "decltype"}


_WINDOWS_H = re.compile(r"^#\s*include\s*<windows\.h>", re.IGNORECASE)
_HELPER_H = re.compile(r'^#\s*include\s*"((?:[^"]*/)?(?:tests|bench)/[^"]*\.h)"')


_PLAIN_ENUM = re.compile(r"^enum\b(?!\s+(?:class|struct)\b)")
_ENUMERATOR = re.compile(r"(?:^|[{,])\s*(" + _IDENT + r")\s*(?==|,|\}|$)")


def names_of(path, helpers=None):
    """The file-scope names of a source, or None when it must compile alone. With a set for `helpers`, the
    test helpers' headers the source includes go into it."""
    names = set()
    in_enum = False  # the enumerators of a plain enum are file-scope names too
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if in_enum or _PLAIN_ENUM.match(line):
                body = line.split("//")[0]
                if in_enum or "{" in body:
                    names.update(_ENUMERATOR.findall(body.split("{", 1)[-1] if not in_enum else body))
                    in_enum = "}" not in body
                else:
                    in_enum = False
            if _WINDOWS_H.match(line):
                return None
            m = _HELPER_H.match(line)
            if m and helpers is not None:
                helpers.add(os.path.join(_ROOT, m.group(1)))
            if not line or line[0] in " \t/*":
                continue
            for pattern in _PATTERNS:
                m = pattern.match(line)
                if m:
                    if m.group(1) not in _KEYWORDS:
                        names.add(m.group(1))
                    names.update(_MORE.findall(line))
                    break
    return names


def main() -> int:
    args = sys.argv[1:]
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    output, target, max_files = args[0], args[1], int(args[2])
    rest = args[3:]
    alone = set()
    if "--alone" in rest:
        at = rest.index("--alone")
        rest, alone = rest[:at], set(rest[at + 1:])
    header_names = {}  # header: (its names, the helper headers it includes)

    def seen_names(headers):
        """What the helper headers define, with the helper headers they include in turn."""
        result, queue, done = set(), list(headers), set()
        while queue:
            header = queue.pop()
            if header in done:
                continue
            done.add(header)
            if header not in header_names:
                more = set()
                names = names_of(header, more) if os.path.isfile(header) else set()
                header_names[header] = (names or set(), more)
            result |= header_names[header][0]
            queue.extend(header_names[header][1])
        return result

    groups = []  # [names defined, names seen in helper headers, files]
    for source in rest:
        if source in alone or not source.endswith(".cpp"):
            continue
        headers = set()
        names = names_of(source, headers)
        if names is None:
            continue
        seen = seen_names(headers)
        for group in groups:
            if len(group[2]) < max_files and not (names & (group[0] | group[1])) and not (seen & group[0]):
                group[0] |= names
                group[1] |= seen
                group[2].append(source)
                break
        else:
            groups.append([set(names), set(seen), [source]])
    lines = []
    for index, (_, _, files) in enumerate(groups):
        if len(files) < 2:
            continue
        listed = " ".join('"' + f + '"' for f in files)
        lines.append(f"set_source_files_properties({listed} TARGET_DIRECTORY {target}\n"
                     f"    PROPERTIES UNITY_GROUP {target}_{index})\n")
    text = "".join(lines)
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
