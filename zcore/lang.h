// Languages and translation of the program's own texts.
//
//   Language, lang_table()             the 66 supported languages, in order of their numbers
//   lang_parse(name)                   a language name (the `language` setting) to its number, or 255
//   lang_from_locale(locale)           a platform locale such as pt_BR.UTF-8 to a number, or 255
//   lang_lookup(lang, key)             the translation of an English key (catalogs: zcore/catalog.h)
//   lang_translate(lang, text)         the text to show: the translation, or the text itself
//   lang_format(template, args)        fills "{}" in order and "{N}" by index
//   tr(text), tr(text, args)           the current language's text, and that text filled (tr(lang, ...))
//   lang_current / lang_set_current    the process-wide current language, atomically replaced
//   lang_console_translate / ..._set   whether console messages are shown translated
//
// Callers translate first and then fill: lang_format(lang_translate(lang, "Client {} connected\n"), {name}),
// which tr(lang, "Client {} connected\n", {name}) spells in one call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zcore {

inline constexpr uint8_t kLangCount = 66;
inline constexpr uint8_t kLangNone = 255;
inline constexpr uint8_t kLangEnglish = 0;

struct Language {
    std::string_view key;  // lower-case English name, the value of the `language` setting
    std::string_view code; // the code used by the catalogs
    uint8_t number;        // the row's position
    std::string_view native_name;
};

std::span<const Language> lang_table();

uint8_t lang_parse(std::string_view text);
uint8_t lang_from_locale(std::string_view locale);

// The translation of `key` into `language`, a view into the process-wide catalogs (valid for the life of
// the process). English, and any number of 66 or more, have no translations. The first call builds the
// catalogs.
std::optional<std::string_view> lang_lookup(uint8_t language, std::string_view key);

// Trailing line feeds are not part of the key; they are put back after the translation.
std::string lang_translate(uint8_t language, std::string_view text);

// "{{" and "}}" write one brace; a placeholder past the last argument writes nothing; any other brace is
// written as it stands.
std::string lang_format(std::string_view tmpl, std::span<const std::string_view> args);
std::string lang_format(std::string_view tmpl, std::initializer_list<std::string_view> args);

// The program's own texts as shown. Without arguments the text is only translated, so braces in it stay
// as they are for a caller that fills them itself; with arguments (even none, `{}`) it is also filled.
std::string tr(std::string_view text);
std::string tr(std::string_view text, std::initializer_list<std::string_view> args);
std::string tr(uint8_t language, std::string_view text, std::initializer_list<std::string_view> args);

uint8_t lang_current();
void lang_set_current(uint8_t language);
bool lang_console_translate();
void lang_set_console_translate(bool on);

} // namespace zcore
