#!/usr/bin/env python3
"""Lists the English texts the program shows through its translation calls, and checks the catalogs.

  catalog_keys.py --root DIR --list            every key, with the catalog it belongs to and where it is used
  catalog_keys.py --root DIR --write OUT       the five key files (menu.txt ... console.txt) into OUT
  catalog_keys.py --root DIR --check           every key is in zcore/catalogs; every language file holds every
                                               key once; translations keep their placeholders

The texts are found in the sources: the literal arguments of tr, lang_translate and the host's translate,
those of the small print helpers that translate their text argument, and the tables and functions such an
argument names (a table of labels, a function that returns one of a few texts). The menu tables are read
through their row builders. A text added later without a catalog key makes --check fail.
"""

import argparse
import pathlib
import re
import sys

CATALOGS = ["menu", "tooltips", "ui", "hud", "console"]
BASE_CODES = ["fr", "de", "it", "es", "ru"]
SCANNED = ["src", "zui", "zserver", "zclient"]
KEYWORDS = {
    "std", "string", "string_view", "zcore", "tr", "lang_translate", "lang_current", "fmt", "format", "if",
    "return", "const", "auto", "static", "constexpr", "true", "false", "nullptr", "min", "max", "size_t",
    "uint8_t", "uint32_t", "int", "size", "lang", "language", "runtime", "sizeof", "static_cast",
    # The on-screen keyboard's letters are passed one by one; the rows themselves are not texts.
    "kOskRows",
}

# Struct tables whose rows hold a shown text in one field only (the others are setting names or keys).
TABLE_FIELDS = {"kHelp": 1, "kAddons": 0}

# Texts that reach a translate call through a local variable: the tables and functions they come from.
EXTRA_ROOTS = [
    ("src/menu/menu_help_texts.cpp", "kHelp"),
    ("src/menu/menu_rules.cpp", "option_row_disabled_reason"),
    ("src/menu/option_page_draw.cpp", "kFixedForGameHelp"),
    ("src/menu/menu_items.cpp", "menu_item_label"),
    ("zui/widgets.cpp", "input_glyph"),
]

# Fields that carry a shown English text from where they are set to where they are drawn.
TEXT_FIELDS = {"label", "confirm_label", "display_name", "message", "sentence", "title", "caption", "reason"}

# Button hints are (key, English label) pairs built where they are shown.
HINT = re.compile(r'\{\s*(?:zinput::)?keys::\w+\s*,\s*("(?:\\.|[^"\\])*")')

# Files whose translated texts belong to a catalog other than the one their folder gives.
ROW_BUILDERS = re.compile(r'\b(slider|toggle|choice|text_field|colour|action|binding|submenu)\(\s*"')


def catalog_of(path, key):
    p = path.as_posix()
    if "menu_help_texts" in p or "menu_rules" in p:
        return "tooltips"
    if key.endswith("\n") or key.endswith("\\n"):
        return "console"
    if re.search(r"src/menu/(menu_tables|menu_state|menu_items|option_|menu_cvars)", p):
        return "menu"
    if p.startswith(("src/hud", "src/view")) or "captions" in p or "level_stats" in p or "demo_bar" in p:
        return "hud"
    if p.startswith(("src/program", "zserver", "zclient")) or p.startswith("zui/exec"):
        return "console"
    return "ui"


def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append(" ")
            i = n if j < 0 else j + 2
        elif c == '"' or c == "'":
            j = skip_literal(text, i)
            out.append(text[i:j])
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = skip_literal(text, i)
            out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def skip_literal(text, i):
    if text.startswith('R"', i):
        d = text.find("(", i)
        end = ")" + text[i + 2 : d] + '"'
        j = text.find(end, d)
        return len(text) if j < 0 else j + len(end)
    q = text[i]
    j = i + 1
    while j < len(text) and text[j] != q:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def unescape_c(body):
    """A C string literal's bytes (escapes included) as the UTF-8 text they spell."""
    out, i = bytearray(), 0
    data = body.encode("utf-8")
    simple = {ord("n"): 10, ord("t"): 9, ord("r"): 13, ord("0"): 0}
    while i < len(data):
        c = data[i]
        if c == 0x5C and i + 1 < len(data):
            e = chr(data[i + 1])
            if e in "uU":
                width = 4 if e == "u" else 8
                out += chr(int(data[i + 2 : i + 2 + width], 16)).encode("utf-8")
                i += 2 + width
                continue
            if e == "x":
                m = re.match(rb"[0-9a-fA-F]{1,2}", data[i + 2 :])
                out.append(int(m.group(0), 16))
                i += 2 + len(m.group(0))
                continue
            out.append(simple.get(data[i + 1], data[i + 1]))
            i += 2
            continue
        out.append(c)
        i += 1
    return out.decode("utf-8", errors="replace")


def literal_groups(expr):
    """The string literals of an expression; adjacent literals are one text."""
    groups, i, current, last_end = [], 0, None, -1
    while i < len(expr):
        c = expr[i]
        raw = expr.startswith('R"', i) and (i == 0 or not (expr[i - 1].isalnum() or expr[i - 1] == "_"))
        if c == '"' or raw:
            prefix_ok = raw or i == 0 or not (expr[i - 1].isalnum() or expr[i - 1] == "_") or expr[i - 1] == "8"
            j = skip_literal(expr, i)
            if raw:
                d = expr.find("(", i)
                text = expr[d + 1 : expr.rfind(")", d, j)]
            else:
                text = unescape_c(expr[i + 1 : j - 1])
            if prefix_ok:
                if current is not None and expr[last_end:i].strip() == "":
                    current += text
                else:
                    if current is not None:
                        groups.append(current)
                    current = text
                last_end = j
            i = j
        elif c == "'":
            i = skip_literal(expr, i)
        else:
            i += 1
    if current is not None:
        groups.append(current)
    return groups


def matching(text, i, open_c="(", close_c=")"):
    """Index of the bracket closing the one at i (or len(text))."""
    depth, j = 0, i
    while j < len(text):
        c = text[j]
        if c in "\"'" or text.startswith('R"', j):
            j = skip_literal(text, j)
            continue
        if c == open_c:
            depth += 1
        elif c == close_c:
            depth -= 1
            if depth == 0:
                return j
        j += 1
    return len(text)


def split_args(inner):
    args, depth, start, j = [], 0, 0, 0
    while j < len(inner):
        c = inner[j]
        if c in "\"'" or inner.startswith('R"', j):
            j = skip_literal(inner, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            args.append(inner[start:j])
            start = j + 1
        j += 1
    args.append(inner[start:])
    return [a.strip() for a in args]


def shown_text(key):
    # A text without letters reads the same in every language; a setting name is never shown translated.
    if not any(ch.isalpha() for ch in key) or re.fullmatch(r"[a-z][a-z0-9]*_[a-z0-9_]+", key):
        return False
    # File names, command-line switches and format strings of numbers are not words.
    return not re.fullmatch(r"[\w./-]*\.\w{2,4}|[-+]\w[\w-]*|\{:[^}]*\}.*|[\w-]+/[\w./-]*", key)


class Sources:
    def __init__(self, root):
        self.root = root
        self.files = {}
        for top in SCANNED:
            for p in sorted((root / top).rglob("*")):
                if p.suffix in (".cpp", ".h") and "/tests/" not in p.as_posix() and "/fuzz/" not in p.as_posix():
                    self.files[p.relative_to(root)] = strip_comments(p.read_text(encoding="utf-8"))
        self.keys = {}  # key -> (catalog, first place)
        self.cache = {}

    def add(self, key, path, line):
        catalog = catalog_of(path, key)
        key = key.rstrip("\n")
        if key and shown_text(key) and key not in self.keys:
            self.keys[key] = (catalog, f"{path}:{line}")

    def definitions(self, name, prefer):
        if (name, prefer) not in self.cache:
            self.cache[(name, prefer)] = self.find_definition(name, prefer)
        return self.cache[(name, prefer)]

    def find_definition(self, name, prefer):
        """The tables and functions named `name`: all of them in the first file that has one, the
        caller's own file first (two functions may keep tables of the same name)."""
        order = [prefer] + [p for p in self.files if p != prefer]
        var = re.compile(r"(?:constexpr|const|static|inline)[^;(){}=]*?\b" + re.escape(name) +
                         r"\b\s*(?:\[[^\]]*\])*\s*(=\s*)?(\{|\")")
        fun = re.compile(r"[\w:>&*]\s+(?:[\w:]+::)?" + re.escape(name) + r"\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)\s*"
                         r"(?:const\s*)?(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{")
        for p in order:
            if p not in self.files or name not in self.files[p]:
                continue
            text, found = self.files[p], []
            for m in var.finditer(text):
                start = m.end() - 1
                if text[start] == '"':
                    found.append((p, "value", text[start : text.find(";", start)]))
                else:
                    found.append((p, "table", text[start : matching(text, start, "{", "}") + 1]))
            for m in fun.finditer(text):
                start = m.end() - 1
                found.append((p, "function", text[start : matching(text, start, "{", "}") + 1]))
            if found:
                return found
        return []

    def assignments(self, pattern, files):
        """Right-hand sides of the assignments and initialisations that match `pattern` in `files`."""
        key = (pattern, tuple(files))
        if key not in self.cache:
            rx = re.compile(pattern + r"\s*(?:=(?!=)|\{)\s*([^;]*);")
            self.cache[key] = [(p, m.group(1)) for p in files for m in rx.finditer(self.files[p])]
        return self.cache[key]

    def resolve(self, expr, path, line, depth=0, seen=None):
        seen = set() if seen is None else seen
        for key in literal_groups(expr):
            self.add(key, path, line)
        if depth > 3:
            return
        plain = re.sub(r'R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\])*"', '""', expr, flags=re.S)
        for m in re.finditer(r"(?<![\w.>:])(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)\b", plain):
            name = m.group(1)
            # Plain lower-case words are locals and parameters: their texts come in through another root.
            if name in KEYWORDS or name in seen or re.match(r"^[a-z]+$", name):
                continue
            seen.add(name)
            for p, kind, body in self.definitions(name, path):
                self.resolve_definition(name, p, kind, body, line, depth, seen)
        if depth > 1:
            return
        # A local variable or parameter: what it is set to in the same file.
        for m in re.finditer(r"(?<![\w.>:])([a-z]\w*)\b(?!\s*\()", plain):
            name = m.group(1)
            if name in KEYWORDS or ("local", name) in seen:
                continue
            seen.add(("local", name))
            for p, rhs in self.assignments(r"(?<![\w.>])" + name + r"\b", [path]):
                self.resolve(rhs, p, line, depth + 1, seen)
        # A field: what any code sets it to.
        for m in re.finditer(r"(?:\.|->)([a-z]\w*)\b(?!\s*\()", plain):
            name = m.group(1)
            if name not in TEXT_FIELDS or ("field", name) in seen:
                continue
            seen.add(("field", name))
            for p, rhs in self.assignments(r"(?:\.|->)" + name + r"\b", list(self.files)):
                self.resolve(rhs, p, line, depth + 1, seen)

    def resolve_definition(self, name, p, kind, body, line, depth, seen):
        if kind == "function":
            for r in re.finditer(r"\breturn\b([^;]*);", body):
                self.resolve(r.group(1), p, line, depth + 1, seen)
        elif kind == "table" and name in TABLE_FIELDS:
            for row in re.finditer(r"\{([^{}]*)\}", body[1:-1]):
                args = split_args(row.group(1))
                if len(args) > TABLE_FIELDS[name]:
                    for key in literal_groups(args[TABLE_FIELDS[name]]):
                        self.add(key, p, line)
        else:
            for key in literal_groups(body):
                self.add(key, p, line)

    def scan(self):
        for path, name in EXTRA_ROOTS:
            if pathlib.Path(path) in self.files:
                self.resolve(name, pathlib.Path(path), 1)
        call = re.compile(r"(?<![\w])(?:zcore::)?(tr|lang_translate|translate)\s*\(")
        all_wrappers = self.wrappers()
        for path, text in self.files.items():
            wrappers = all_wrappers[path]
            for m in call.finditer(text):
                if m.group(1) == "translate" and not re.search(r"[.>]\s*$", text[max(0, m.start() - 2) : m.start()]):
                    continue
                open_at = m.end() - 1
                args = split_args(text[open_at + 1 : matching(text, open_at)])
                line = text.count("\n", 0, m.start()) + 1
                if m.group(1) == "lang_translate":
                    arg = args[1] if len(args) > 1 else ""
                elif m.group(1) == "tr" and len(args) > 1 and not literal_groups(args[0]) and not args[1].startswith("{"):
                    arg = args[1]
                else:
                    arg = args[0]
                self.resolve(arg, path, line)
            for name, indices in wrappers.items():
                for m in re.finditer(r"(?<![\w.])" + re.escape(name) + r"\s*\(", text):
                    open_at = m.end() - 1
                    args = split_args(text[open_at + 1 : matching(text, open_at)])
                    for index in indices:
                        if index < len(args):
                            self.resolve(args[index], path, text.count("\n", 0, m.start()) + 1)
            for m in HINT.finditer(text):
                for key in literal_groups(m.group(1)):
                    self.add(key, path, text.count("\n", 0, m.start()) + 1)
            if re.search(r"src/menu/menu_tables_", path.as_posix()):
                for m in ROW_BUILDERS.finditer(text):
                    open_at = m.end() - 2
                    args = split_args(text[open_at + 1 : matching(text, open_at)])
                    for key in literal_groups(args[0]):
                        self.add(key, path, text.count("\n", 0, m.start()) + 1)
                for m in re.finditer(r"MenuChoice\s+\w+\[\]\s*=\s*\{", text):
                    body = text[m.end() - 1 : matching(text, m.end() - 1, "{", "}")]
                    for row in re.finditer(r"\{([^{}]*)\}", body):
                        for key in literal_groups(split_args(row.group(1))[0]):
                            self.add(key, path, text.count("\n", 0, m.start()) + 1)
        return self.keys

    @staticmethod
    def functions(text):
        """Functions defined in one file: name -> set of the indices of text parameters they translate."""
        out = {}
        sig = re.compile(r"\b(\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(([^(){};]*)\)\s*(?:const\s*)?(?:->\s*[\w:]+\s*)?\{")
        for m in sig.finditer(text):
            if m.group(1) in ("if", "for", "while", "switch", "catch"):
                continue
            params = [p.strip() for p in m.group(2).split(",")]
            body = text[m.end() - 1 : matching(text, m.end() - 1, "{", "}") + 1]
            translated = out.setdefault(m.group(1), set())
            for index, p in enumerate(params):
                pm = re.match(r".*\bstd::string_view\s+(\w+)$", p.split("=")[0].strip())
                if pm and re.search(r"(?:lang_translate\([^,]*,\s*|\btr\()" + pm.group(1) + r"\b\s*[,)]", body):
                    translated.add(index)
        return out

    def wrappers(self):
        """For each file, the helpers its calls reach that translate a text parameter: name -> indices.
        A helper defined in the file itself hides one of the same name elsewhere."""
        defined = {path: self.functions(text) for path, text in self.files.items()}
        everywhere = {}
        for funcs in defined.values():
            for name, indices in funcs.items():
                everywhere.setdefault(name, set()).update(indices)
        out = {}
        for path, funcs in defined.items():
            mine = {name: set(everywhere[name]) for name in everywhere if everywhere[name]}
            for name, indices in funcs.items():
                if name in mine:
                    mine[name] = indices
            out[path] = {name: indices for name, indices in mine.items() if indices}
        return out


def escape_key(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def parse_catalog(text):
    """Keys and their (code, translation) lines, as the program reads them; diagnostics as texts."""
    entries, diags, current = [], [], None
    for number, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("@ "):
            current = (unescape_catalog(line[2:]), {}, number)
            entries.append(current)
            continue
        code, _, translation = line.partition(" ")
        if current is None:
            diags.append(f"{number}: translation before the first @ key")
        elif code in current[1]:
            diags.append(f"{number}: second {code} line for {current[0]}")
        else:
            current[1][code] = unescape_catalog(translation)
    return entries, diags


def unescape_catalog(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append("\n" if s[i + 1] == "n" else s[i + 1])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def placeholders(text):
    """The placeholders of a template, in order: '{}' and '{N}' ('{{' and '}}' are not placeholders)."""
    out, i = [], 0
    while i < len(text):
        if text.startswith("{{", i) or text.startswith("}}", i):
            i += 2
            continue
        m = re.match(r"\{(\d*)\}", text[i:])
        if m:
            out.append(m.group(1))
            i += len(m.group(0))
        else:
            i += 1
    return out


def placeholders_kept(key, translation):
    want, got = placeholders(key), placeholders(translation)
    if all(p == "" for p in got):
        return len(got) == len(want)
    # The index form may reorder the arguments: each argument used once.
    if any(p == "" for p in got):
        return False
    return sorted(int(p) for p in got) == list(range(len(want)))


def check(root, keys):
    errors = []
    cat_dir = root / "zcore" / "catalogs"
    base_keys = {}
    for name in CATALOGS:
        path = cat_dir / f"{name}.txt"
        if not path.exists():
            errors.append(f"{path}: missing")
            continue
        entries, diags = parse_catalog(path.read_text(encoding="utf-8"))
        errors += [f"{path}:{d}" for d in diags]
        for key, translations, number in entries:
            if key in base_keys:
                errors.append(f"{path}:{number}: key {key!r} is also in {base_keys[key]}")
            base_keys[key] = f"{name}.txt"
            for code, text in translations.items():
                if code not in BASE_CODES:
                    errors.append(f"{path}:{number}: {code} line in a base catalog")
                elif not placeholders_kept(key, text):
                    errors.append(f"{path}:{number}: the {code} text of {key!r} changes its placeholders")
    for key, (catalog, place) in sorted(keys.items(), key=lambda kv: kv[1][1]):
        if key not in base_keys:
            errors.append(f"{place}: {key!r} is shown translated but is no catalog key")
    languages = sorted((cat_dir / "languages").glob("*.txt"))
    for path in languages:
        entries, diags = parse_catalog(path.read_text(encoding="utf-8"))
        errors += [f"{path}:{d}" for d in diags]
        seen = {}
        for key, translations, number in entries:
            if key in seen:
                errors.append(f"{path}:{number}: key {key!r} twice (first on line {seen[key]})")
            seen[key] = number
            if key not in base_keys:
                errors.append(f"{path}:{number}: stale key {key!r}")
            for code, text in translations.items():
                if code != path.stem:
                    errors.append(f"{path}:{number}: {code} line in the {path.stem} file")
                elif not placeholders_kept(key, text):
                    errors.append(f"{path}:{number}: the translation of {key!r} changes its placeholders")
        for key in base_keys:
            if key not in seen:
                errors.append(f"{path}: key {key!r} missing")
    return errors


def write_keys(keys, out):
    """The five key files, each written whole at once (translators read them while this runs)."""
    out.mkdir(parents=True, exist_ok=True)
    for name in CATALOGS:
        lines = [f"# The English texts of {name}.txt, one \"@ \" line each, with where the code shows it.\r\n"]
        for key, (catalog, place) in sorted(keys.items(), key=lambda kv: kv[1][1]):
            if catalog == name:
                lines.append(f"# {place.rsplit(':', 1)[0]}\r\n@ {escape_key(key)}\r\n")
        tmp = out / f".{name}.txt.tmp"
        tmp.write_text("".join(lines), encoding="utf-8", newline="")
        tmp.replace(out / f"{name}.txt")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--write")
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    root = pathlib.Path(a.root)
    keys = Sources(root).scan()
    if a.list:
        for key, (catalog, place) in sorted(keys.items(), key=lambda kv: kv[1][1]):
            print(f"{catalog}\t{place}\t{escape_key(key)}")
    if a.write:
        write_keys(keys, pathlib.Path(a.write))
    if a.check:
        errors = check(root, keys)
        for e in errors[:200]:
            print(e)
        if errors:
            print(f"{len(errors)} catalog problems")
            return 1
        print(f"{len(keys)} keys, all in the catalogs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
