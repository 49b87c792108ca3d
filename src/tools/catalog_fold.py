#!/usr/bin/env python3
"""Folds translations into the catalogs carried in the program (zcore/catalogs).

  catalog_fold.py [--root DIR] [--keys KEYDIR] [--base BASEDIR] [--languages LANGDIR]

  --keys KEYDIR       the five key files (catalog_keys.py --write): which keys each base catalog holds, in
                      that order; translations already in the catalogs are kept for the keys that stay
  --base BASEDIR      <code>.txt for fr, de, it, es and ru, in the language files' format ("@ key" lines
                      and "<code> translation" lines): their translations replace those in the base catalogs
  --languages LANGDIR <code>.txt for the languages numbered 6 to 65: each is written to
                      zcore/catalogs/languages/ with every key of the base catalogs once, in their order

Keys a translator's file holds that the catalogs do not are reported as stale and left out; keys it lacks
stay untranslated (the program shows the English text). Afterwards run catalog_keys.py --check.
"""

import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from catalog_keys import BASE_CODES, CATALOGS, escape_key, parse_catalog, placeholders_kept  # noqa: E402

LANGUAGE_CODES = (
    "pl uk cs sk hr bg sv fi da nb nl el hu ro pt pt-BR ja ko zh-CN zh-TW tr id ms fil vi sr lt lv et mt sq "
    "hy ka is ga cy eu ca gl la eo be mk sl sw ar he fa ur hi mr bn pa gu ta te th km am yue"
).split()

HEADERS = {
    "menu": "Options pages: page names, row labels and choice values.",
    "tooltips": "Option help lines and reasons for disabled rows.",
    "ui": "Menus and pop-ups outside the options pages.",
    "hud": "HUD, weapon and equipment wheels, sound captions and other in-game text.",
    "console": "Console messages, shown translated only when console translation is on.",
}


def escape_text(text):
    return escape_key(text)


def read(path):
    if not path.exists():
        return []
    entries, diags = parse_catalog(path.read_text(encoding="utf-8"))
    for d in diags:
        print(f"{path}:{d}", file=sys.stderr)
    return entries


def read_key_file(path):
    """Keys in order, each with the comment lines written just before it."""
    keys, comments = [], []
    for line in path.read_text(encoding="utf-8").split("\n"):
        line = line.rstrip("\r")
        if line.startswith("@ "):
            entries, _ = parse_catalog(line)
            keys.append((entries[0][0], comments[1:] if not keys else comments))
            comments = []
        elif line.startswith("#"):
            comments.append(line)
    return keys


def write(path, header, rows, codes):
    out = [f"# {header}\r\n"] if header else []
    for key, comments, translations in rows:
        out += [c + "\r\n" for c in comments]
        out.append(f"@ {escape_key(key)}\r\n")
        for code in codes:
            if code in translations:
                out.append(f"{code} {escape_text(translations[code])}\r\n")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(out), encoding="utf-8", newline="")


def take(translations, key, code, text, source):
    if not placeholders_kept(key, text):
        print(f"{source}: the {code} text of {key!r} changes its placeholders; left out", file=sys.stderr)
        return
    translations[code] = text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("--keys")
    ap.add_argument("--base")
    ap.add_argument("--languages")
    a = ap.parse_args()
    cat_dir = pathlib.Path(a.root) / "zcore" / "catalogs"

    catalogs = {}
    known = {}
    for name in CATALOGS:
        path = cat_dir / f"{name}.txt"
        comments = dict(read_key_file(path)) if path.exists() else {}
        rows = [(key, comments.get(key, []), dict(tr)) for key, tr, _ in read(path)]
        catalogs[name] = rows
        for key, _, tr in rows:
            known[key] = tr
    if a.keys:
        for name in CATALOGS:
            rows = []
            for key, comments in read_key_file(pathlib.Path(a.keys) / f"{name}.txt"):
                rows.append((key, comments, dict(known.get(key, {}))))
            catalogs[name] = rows
    index = {key: tr for rows in catalogs.values() for key, _, tr in rows}

    if a.base:
        for code in BASE_CODES:
            path = pathlib.Path(a.base) / f"{code}.txt"
            stale = 0
            for key, tr, number in read(path):
                if key not in index:
                    stale += 1
                    continue
                if code in tr:
                    take(index[key], key, code, tr[code], f"{path}:{number}")
            if path.exists():
                print(f"{path}: folded{f', {stale} stale keys left out' if stale else ''}")

    for name in CATALOGS:
        write(cat_dir / f"{name}.txt", HEADERS[name], catalogs[name], BASE_CODES)
        # The five base languages come together: a key with only some of them is a translator's gap.
        for key, _, tr in catalogs[name]:
            given = [c for c in BASE_CODES if c in tr]
            if given and len(given) < len(BASE_CODES):
                missing = " ".join(c for c in BASE_CODES if c not in tr)
                print(f"{name}.txt: {key!r} has no {missing} translation yet", file=sys.stderr)

    if a.languages:
        order = [key for rows in catalogs.values() for key, _, _ in rows]
        for code in LANGUAGE_CODES:
            path = pathlib.Path(a.languages) / f"{code}.txt"
            if not path.exists():
                continue
            given = {}
            for key, tr, number in read(path):
                if key in index and code in tr:
                    take(given.setdefault(key, {}), key, code, tr[code], f"{path}:{number}")
            rows = [(key, [], given.get(key, {})) for key in order]
            write(cat_dir / "languages" / f"{code}.txt", None, rows, [code])
            print(f"{path}: {sum(1 for k in order if k in given)} of {len(order)} keys translated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
