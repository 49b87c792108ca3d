/*
 * A fixed table gives each language its number, and that number is what the rest of the code
 * passes around. Setting names and platform locales are turned into numbers through the table plus
 * a few aliases. The tr functions take a number, or read the current one from an atomic, look the
 * text up with lang_translate and then fill in arguments with lang_format. Nothing here reports an
 * error: an unknown language or a missing translation falls back to the text as given.
 */
#include "zcore/lang.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"

#include <array>
#include <atomic>
#include <vector>

namespace zcore {
namespace {

// Each row's number must equal its position. lang_parse and lang_from_locale also return some of
// these numbers as literals (15, 21, 24, 25, 27, 29, 52, 53, 65), so moving a row means changing
// them too. A row too few would still compile and leave an empty last row with number 0.
constexpr std::array<Language, kLangCount> kLanguages = {{
    {"english", "en", 0, "English"},
    {"french", "fr", 1, "Français"},
    {"german", "de", 2, "Deutsch"},
    {"italian", "it", 3, "Italiano"},
    {"spanish", "es", 4, "Español"},
    {"russian", "ru", 5, "Русский"},
    {"polish", "pl", 6, "Polski"},
    {"ukrainian", "uk", 7, "Українська"},
    {"czech", "cs", 8, "Čeština"},
    {"slovak", "sk", 9, "Slovenčina"},
    {"croatian", "hr", 10, "Hrvatski"},
    {"bulgarian", "bg", 11, "Български"},
    {"swedish", "sv", 12, "Svenska"},
    {"finnish", "fi", 13, "Suomi"},
    {"danish", "da", 14, "Dansk"},
    {"norwegian", "nb", 15, "Norsk bokmål"},
    {"dutch", "nl", 16, "Nederlands"},
    {"greek", "el", 17, "Ελληνικά"},
    {"hungarian", "hu", 18, "Magyar"},
    {"romanian", "ro", 19, "Română"},
    {"portuguese", "pt", 20, "Português"},
    {"brazilian", "pt-BR", 21, "Português (Brasil)"},
    {"japanese", "ja", 22, "日本語"},
    {"korean", "ko", 23, "한국어"},
    {"schinese", "zh-CN", 24, "简体中文"},
    {"tchinese", "zh-TW", 25, "繁體中文"},
    {"turkish", "tr", 26, "Türkçe"},
    {"indonesian", "id", 27, "Bahasa Indonesia"},
    {"malay", "ms", 28, "Bahasa Melayu"},
    {"filipino", "fil", 29, "Filipino"},
    {"vietnamese", "vi", 30, "Tiếng Việt"},
    {"serbian", "sr", 31, "Српски"},
    {"lithuanian", "lt", 32, "Lietuvių"},
    {"latvian", "lv", 33, "Latviešu"},
    {"estonian", "et", 34, "Eesti"},
    {"maltese", "mt", 35, "Malti"},
    {"albanian", "sq", 36, "Shqip"},
    {"armenian", "hy", 37, "Հայերեն"},
    {"georgian", "ka", 38, "ქართული"},
    {"icelandic", "is", 39, "Íslenska"},
    {"irish", "ga", 40, "Gaeilge"},
    {"welsh", "cy", 41, "Cymraeg"},
    {"basque", "eu", 42, "Euskara"},
    {"catalan", "ca", 43, "Català"},
    {"galician", "gl", 44, "Galego"},
    {"latin", "la", 45, "Latina"},
    {"esperanto", "eo", 46, "Esperanto"},
    {"belarusian", "be", 47, "Беларуская"},
    {"macedonian", "mk", 48, "Македонски"},
    {"slovenian", "sl", 49, "Slovenščina"},
    {"swahili", "sw", 50, "Kiswahili"},
    {"arabic", "ar", 51, "العربية"},
    {"hebrew", "he", 52, "עברית"},
    {"persian", "fa", 53, "فارسی"},
    {"urdu", "ur", 54, "اردو"},
    {"hindi", "hi", 55, "हिन्दी"},
    {"marathi", "mr", 56, "मराठी"},
    {"bengali", "bn", 57, "বাংলা"},
    {"punjabi", "pa", 58, "ਪੰਜਾਬੀ"},
    {"gujarati", "gu", 59, "ગુજરાતી"},
    {"tamil", "ta", 60, "தமிழ்"},
    {"telugu", "te", 61, "తెలుగు"},
    {"thai", "th", 62, "ไทย"},
    {"khmer", "km", 63, "ខ្មែរ"},
    {"amharic", "am", 64, "አማርኛ"},
    {"cantonese", "yue", 65, "廣東話"},
}};

// Relaxed order is enough for both atomics: each value stands alone and no other data is published
// through it.
std::atomic<uint8_t> g_current_language{kLangEnglish};
std::atomic<bool> g_console_translate{false};

} // namespace

std::span<const Language> lang_table() {
    return kLanguages;
}

// Matches the names in the key column, ignoring ASCII case and outer white space: "French" gives
// 1. Codes are not accepted, so "fr" gives kLangNone.
uint8_t lang_parse(std::string_view text) {
    text = trim_unicode_white_space(text);
    // A second name for the "persian" row.
    if (ascii_iequals(text, "farsi")) return 53;
    for (const Language& l : kLanguages)
        if (ascii_iequals(l.key, text)) return l.number;
    return kLangNone;
}

uint8_t lang_from_locale(std::string_view locale) {
    locale = trim_unicode_white_space(locale);
    // Cuts the encoding and the modifier: "sr_RS@latin" becomes "sr_RS". With neither present the
    // whole text is kept.
    locale = locale.substr(0, locale.find_first_of("@."));
    std::string folded;
    folded.reserve(locale.size());
    // Both separators become '-' and letters lower case, so the tags compared below must be
    // written in lower case.
    for (char c : locale) folded.push_back(c == '_' ? '-' : ascii_lower_char(c));

    // The parts are views into `folded`, which must not change from here on.
    std::vector<std::string_view> parts;
    std::string_view rest = folded;
    for (;;) {
        std::size_t dash = rest.find('-');
        // Runs at least once, so there is always a first part, even if it is empty. "pt_BR" gives
        // "pt" and "br".
        parts.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    std::string_view lang = parts.front();
    auto has_subtag = [&](std::initializer_list<std::string_view> tags) {
        // Starts at 1 because part 0 is the language itself.
        for (std::size_t i = 1; i < parts.size(); ++i)
            for (std::string_view t : tags)
                if (parts[i] == t) return true;
        return false;
    };

    // Codes for Iranian Persian and Dari, neither of which is the table's "fa".
    if (lang == "pes" || lang == "prs") return 53;
    // Must come before the table search, where plain "pt" would give 20.
    if (lang == "pt" && has_subtag({"br"})) return 21;
    if (lang == "zh") {
        // Tested before the regions: "zh-yue-HK" also holds "hk" and would otherwise give 25. A
        // bare "zh" ends as 24.
        if (has_subtag({"yue"})) return 65;
        if (has_subtag({"hant", "tw", "hk", "mo"})) return 25;
        return 24;
    }
    // "no" and Nynorsk share the Bokmål row. The three lines after this map Tagalog to Filipino
    // and the older codes for Indonesian and Hebrew to their rows.
    if (lang == "no" || lang == "nn") return 15;
    if (lang == "tl") return 29;
    if (lang == "in") return 27;
    if (lang == "iw") return 52;
    if (lang.empty()) return kLangNone;
    // Only the first part is compared, so "de-AT" gives 2. The rows coded "pt-BR", "zh-CN" and
    // "zh-TW" cannot match here, which is why they are handled above. A locale such as "C" matches
    // nothing.
    for (const Language& l : kLanguages)
        if (ascii_iequals(l.code, lang)) return l.number;
    return kLangNone;
}

std::string lang_translate(uint8_t language, std::string_view text) {
    // Numbers past the table, kLangNone among them, behave like English.
    if (language == kLangEnglish || language >= kLangCount || text.empty()) return std::string(text);
    std::size_t key_len = text.size();
    while (key_len > 0 && text[key_len - 1] == '\n') --key_len;
    // "Saved\n\n" is looked up as "Saved" and gets both line feeds back below. When nothing is
    // found the original is returned with its line feeds in place.
    auto found = lang_lookup(language, text.substr(0, key_len));
    if (!found) return std::string(text);
    std::string out(*found);
    out.append(text.substr(key_len));
    return out;
}

// One pass over the template: inserted arguments are not scanned again, so braces inside them are
// plain text.
std::string lang_format(std::string_view tmpl, std::span<const std::string_view> args) {
    std::string out;
    out.reserve(tmpl.size());
    std::size_t next_arg = 0;
    const std::size_t n = tmpl.size();
    // The loop header does not advance; every branch moves `i` itself.
    for (std::size_t i = 0; i < n;) {
        char c = tmpl[i];
        if (c == '{') {
            // Tested before the placeholders, so "{{}}" writes "{}" and uses no argument.
            if (i + 1 < n && tmpl[i + 1] == '{') {
                out.push_back('{');
                i += 2;
                continue;
            }
            if (i + 1 < n && tmpl[i + 1] == '}') {
                if (next_arg < args.size()) out.append(args[next_arg]);
                // Counted even when no argument is left. Numbered placeholders do not move this
                // counter: "{} {1} {}" with a and b gives "a b b".
                ++next_arg;
                i += 2;
                continue;
            }
            std::size_t j = i + 1;
            std::size_t index = 0;
            while (j < n && tmpl[j] >= '0' && tmpl[j] <= '9') {
                // Saturate: any index this large is past the last argument anyway.
                index = index > 100000 ? index : index * 10 + static_cast<std::size_t>(tmpl[j] - '0');
                ++j;
            }
            // Needs at least one digit and a closing brace. Otherwise only the '{' is written and
            // the scan goes on right after it, so "{x}" and "{12" come out unchanged.
            if (j > i + 1 && j < n && tmpl[j] == '}') {
                if (index < args.size()) out.append(args[index]);
                i = j + 1;
                continue;
            }
            out.push_back('{');
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < n && tmpl[i + 1] == '}') {
            out.push_back('}');
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// The span views the list's own array, which lives until this call returns.
std::string lang_format(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    return lang_format(tmpl, std::span<const std::string_view>(args.begin(), args.size()));
}

std::string tr(std::string_view text) {
    return lang_translate(lang_current(), text);
}

std::string tr(std::string_view text, std::initializer_list<std::string_view> args) {
    return tr(lang_current(), text, args);
}

// The lookup uses the text with its placeholders still in it, so filling first would miss the
// catalog. A translation can reorder the arguments with "{1}" and "{0}". The arguments themselves
// are not translated.
std::string tr(uint8_t language, std::string_view text, std::initializer_list<std::string_view> args) {
    return lang_format(lang_translate(language, text), args);
}

uint8_t lang_current() {
    return g_current_language.load(std::memory_order_relaxed);
}
// Any number is stored unchecked; one outside the table makes tr show texts untranslated.
void lang_set_current(uint8_t language) {
    g_current_language.store(language, std::memory_order_relaxed);
}
// tr does not consult this flag; it is only kept here for whoever writes the console messages.
bool lang_console_translate() {
    return g_console_translate.load(std::memory_order_relaxed);
}
void lang_set_console_translate(bool on) {
    g_console_translate.store(on, std::memory_order_relaxed);
}

} // namespace zcore
