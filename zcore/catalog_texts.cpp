// The translation catalogs carried in the program. Each text is one catalog file; the keys are the
// English texts as the code writes them, without trailing line feeds.
#include "zcore/catalog.h"

#include <string>
#include <vector>

namespace zcore {
namespace {

// A raw literal, so its line ends are the catalog's line feeds, and a \n written inside a text
// would stay two characters for unescape() to turn into a line break.
constexpr std::string_view kMenu = R"(# Options pages: page names, row labels and choice values.
@ Back
fr Retour
de Zurück
it Indietro
es Atrás
ru Назад
@ On
fr Activé
de An
it Attivo
es Activado
ru Вкл.
@ Off
fr Désactivé
de Aus
it Disattivo
es Desactivado
ru Выкл.
@ Language
fr Langue
de Sprache
it Lingua
es Idioma
ru Язык
)";

// Keys are compared byte for byte, so the full stop belongs to the key, and a lookup without it
// finds nothing.
constexpr std::string_view kTooltips = R"(# Option help lines and reasons for disabled rows.
@ Takes effect after a restart.
fr Prend effet après un redémarrage.
de Wird nach einem Neustart wirksam.
it Ha effetto dopo un riavvio.
es Surte efecto tras reiniciar.
ru Вступает в силу после перезапуска.
)";

// A key is everything after "@ ", so "< Back" here and "Back" in the menu catalog are separate
// keys. "No" is listed for Italian and Spanish although it equals the English: the lookup then
// succeeds instead of giving nullopt.
constexpr std::string_view kUi = R"(# Menus and pop-ups outside the options pages.
@ Loading {}...
fr Chargement de {}...
de Lade {}...
it Caricamento di {}...
es Cargando {}...
ru Загрузка {}...
@ Really quit?
fr Vraiment quitter ?
de Wirklich beenden?
it Uscire davvero?
es ¿Salir de verdad?
ru Действительно выйти?
@ Yes
fr Oui
de Ja
it Sì
es Sí
ru Да
@ No
fr Non
de Nein
it No
es No
ru Нет
@ You died
fr Vous êtes mort
de Du bist gestorben
it Sei morto
es Has muerto
ru Вы погибли
@ New Game
fr Nouvelle partie
de Neues Spiel
it Nuova partita
es Nueva partida
ru Новая игра
@ Cancel
fr Annuler
de Abbrechen
it Annulla
es Cancelar
ru Отмена
@ Choose skill
fr Choisir la difficulté
de Schwierigkeit wählen
it Scegli la difficoltà
es Elige la dificultad
ru Выберите сложность
@ < Back
fr < Retour
de < Zurück
it < Indietro
es < Atrás
ru < Назад
)";

constexpr std::string_view kHud = R"(# HUD, wheels, sound captions and other in-game text.
@ Health
fr Santé
de Gesundheit
it Salute
es Salud
ru Здоровье
)";

// The braces are ordinary text to the catalog code, so a lookup must pass the key with {} still in
// place, before a value is filled in.
constexpr std::string_view kConsole =
    R"(# Console messages, shown translated only when console translation is on.
@ Client {} connected
fr Client {} connecté
de Client {} verbunden
it Client {} connesso
es Cliente {} conectado
ru Клиент {} подключён
@ {} is not available yet
fr {} n'est pas encore disponible
de {} ist noch nicht verfügbar
it {} non è ancora disponibile
es {} aún no está disponible
ru {} пока недоступно
)";

// The order matters where a key occurs in two catalogs, as the earlier catalog's translation is
// the one kept. The language field stays at its default, kLangNone.
constexpr CatalogSource kBase[] = {
    {"menu.txt", kMenu}, {"tooltips.txt", kTooltips}, {"ui.txt", kUi},
    {"hud.txt", kHud},   {"console.txt", kConsole},
};

// Language files with content so far; the others are empty.
struct LanguageText {
    std::string_view code;
    std::string_view text;
};
// These are ordinary literals, where \n is a real line feed. The code must equal the one in
// lang_table() exactly, or the row is not picked up, and the key must exist in a base catalog to
// count.
constexpr LanguageText kLanguageTexts[] = {
    {"pl", "@ Back\npl Wstecz\n"},     {"pt-BR", "@ Back\npt-BR Voltar\n"}, {"ja", "@ Back\nja 戻る\n"},
    {"zh-CN", "@ Back\nzh-CN 返回\n"}, {"yue", "@ Back\nyue 返回\n"},
};

// Holds the file names together with the sources that view them, so both have the same lifetime.
struct LanguageFiles {
    std::vector<std::string> names;
    std::vector<CatalogSource> sources;
    LanguageFiles() {
        auto table = lang_table();
        names.reserve(table.size());
        for (const Language& l : table.subspan(6))
            names.push_back("languages/" + std::string(l.code) + ".txt");
        // Runs after names is complete, since a name moved by a growing vector would leave its
        // view dangling. Row 6 pairs with names[0], row 7 with names[1]. A language without a text
        // gets an empty one, which parses to nothing.
        for (std::size_t i = 6; i < table.size(); ++i) {
            std::string_view text;
            for (const auto& t : kLanguageTexts)
                if (t.code == table[i].code) text = t.text;
            sources.push_back({names[i - 6], text, table[i].number});
        }
    }
};

} // namespace

std::span<const CatalogSource> lang_builtin_base_catalogs() {
    return kBase;
}

std::span<const CatalogSource> lang_builtin_language_catalogs() {
    // Static because the span returned, and the name views inside it, point into this object; it
    // is built on the first call.
    static const LanguageFiles files;
    return files.sources;
}

} // namespace zcore
