#!/usr/bin/env python3
"""Tests of catalog_keys.py and catalog_fold.py on small source trees and catalogs built here."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOLS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(TOOLS))
import catalog_keys  # noqa: E402

SOURCE = r'''
namespace {
constexpr std::string_view kNames[] = {"Center Message", "Notify Messages"};
void print(Host& host, std::string_view text, std::initializer_list<std::string_view> args) {
    zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), text), args));
}
std::optional<std::string_view> empty_line(int n) {
    if (n == 0) return "No servers found";
    return std::nullopt;
}
} // namespace
void draw(int kind) {
    zui::draw_text(ctx, 0, 0, zcore::tr(kNames[kind]), 9, c);
    zui::draw_text(ctx, 0, 0, zcore::tr(kind ? "Yes" : "No"), 9, c);
    zui::draw_text(ctx, 0, 0, zcore::tr("Loading {}...", {name}), 9, c);
    print(host, "Client {} connected\n", {name});
    if (const auto line = empty_line(kind)) zui::draw_text(ctx, 0, 0, zcore::tr(*line), 9, c);
    zui::draw_text(ctx, 0, 0, zcore::tr("gfx/conback.lmp"), 9, c);
    zui::draw_text(ctx, 0, 0, zcore::tr(fmt::format("{}", 3)), 9, c); // no letters: nothing to translate
}
'''

KEYS = {"Center Message", "Notify Messages", "Yes", "No", "Loading {}...", "Client {} connected",
        "No servers found"}


def catalog(keys, translations=None):
    out = []
    for k in keys:
        out.append(f"@ {catalog_keys.escape_key(k)}\r\n")
        for code, text in (translations or {}).get(k, {}).items():
            out.append(f"{code} {text}\r\n")
    return "".join(out)


class Tree:
    def __init__(self, tmp, keys=KEYS, languages=None, base_translations=None):
        self.root = pathlib.Path(tmp)
        (self.root / "src/menu").mkdir(parents=True)
        (self.root / "src/menu/draw.cpp").write_text(SOURCE)
        cat = self.root / "zcore/catalogs"
        (cat / "languages").mkdir(parents=True)
        names = catalog_keys.CATALOGS
        (cat / "ui.txt").write_text(catalog(sorted(keys), base_translations), newline="")
        for name in names:
            if name != "ui":
                (cat / f"{name}.txt").write_text("# empty\r\n", newline="")
        for code, text in (languages or {}).items():
            (cat / "languages" / f"{code}.txt").write_text(text, newline="")

    def check(self):
        keys = catalog_keys.Sources(self.root).scan()
        return catalog_keys.check(self.root, keys)


class CatalogKeysTest(unittest.TestCase):
    def test_finds_the_texts_of_calls_tables_helpers_and_locals(self):
        with tempfile.TemporaryDirectory() as tmp:
            keys = catalog_keys.Sources(Tree(tmp).root).scan()
            self.assertEqual(set(keys), KEYS)
            self.assertEqual(keys["Client {} connected"][0], "console")

    def test_complete_catalogs_pass(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.assertEqual(Tree(tmp).check(), [])

    def test_failures(self):
        full = catalog(sorted(KEYS))
        cases = {
            "a shown text without a key": dict(keys=KEYS - {"Yes"}),
            "a translation that drops a placeholder": dict(
                base_translations={"Loading {}...": {"fr": "Chargement..."}}),
            "a translation that doubles a placeholder": dict(
                base_translations={"Loading {}...": {"fr": "{} {}"}}),
            "a language file without every key": dict(languages={"pl": "@ Yes\r\npl Tak\r\n"}),
            "a key twice in a language file": dict(languages={"pl": full + "@ Yes\r\npl Tak\r\n"}),
            "another language's line": dict(languages={"pl": full + "@ Zzz\r\nfr Zzz\r\n"}),
            "a malformed line": dict(languages={"pl": "FR oops\r\n" + full}),
        }
        for what, args in cases.items():
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                self.assertNotEqual(Tree(tmp, **args).check(), [], what)

    def test_index_placeholders_may_reorder(self):
        self.assertTrue(catalog_keys.placeholders_kept("{} of {}", "{1} de {0}"))
        self.assertFalse(catalog_keys.placeholders_kept("{} of {}", "{1} de {1}"))
        self.assertTrue(catalog_keys.placeholders_kept("{{}} {}", "{{}} {}"))

    def test_fold_takes_the_translators_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = Tree(tmp)
            base = tree.root / "base"
            base.mkdir()
            (base / "fr.txt").write_text("@ Yes\nfr Oui\n@ Gone\nfr Parti\n@ Loading {}...\nfr Rien\n")
            langs = tree.root / "langs"
            langs.mkdir()
            (langs / "pl.txt").write_text("@ No\npl Nie\n")
            subprocess.run([sys.executable, str(TOOLS / "catalog_fold.py"), "--root", str(tree.root), "--base",
                            str(base), "--languages", str(langs)], check=True, capture_output=True)
            ui = (tree.root / "zcore/catalogs/ui.txt").read_bytes().decode("utf-8")
            self.assertIn("@ Yes\r\nfr Oui\r\n", ui)
            self.assertNotIn("Gone", ui)
            self.assertNotIn("Rien", ui)  # its placeholder was lost
            self.assertEqual(tree.check(), [])


if __name__ == "__main__":
    unittest.main()
