#include "zcore/cmd.h"

#include "zcore/ascii.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zcore {
namespace {

// Byte classes of the tokenizer. Every byte of 32 or less is a blank; the six punctuation characters
// are tokens of their own.
enum : uint8_t { kWord = 0, kQuote = 1, kBlank = 2, kPunct = 3 }; // below kBlank: inside a word

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> c{};
    for (int i = 0; i <= 32; ++i) c[i] = kBlank;
    for (char p : {'{', '}', '(', ')', '\'', ':'}) c[static_cast<uint8_t>(p)] = kPunct;
    c['"'] = kQuote; // ends no word: only the first byte of a token is looked at for it
    return c;
}
constexpr std::array<uint8_t, 256> kClass = make_classes();

inline uint8_t byte_class(char c) {
    return kClass[static_cast<uint8_t>(c)];
}

// Words are found a block at a time: a word ends at a byte of 32 or less or at one of the six
// punctuation bytes.
#if defined(__SSE2__) || defined(_M_X64)
std::size_t scan_word(const char* p, std::size_t n) {
    const __m128i space = _mm_set1_epi8(32);
    const __m128i puncts[6] = {_mm_set1_epi8('{'), _mm_set1_epi8('}'),  _mm_set1_epi8('('),
                               _mm_set1_epi8(')'), _mm_set1_epi8('\''), _mm_set1_epi8(':')};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i end = _mm_cmpeq_epi8(_mm_max_epu8(v, space), space); // unsigned v <= 32
        for (const __m128i& q : puncts) end = _mm_or_si128(end, _mm_cmpeq_epi8(v, q));
        if (int mask = _mm_movemask_epi8(end))
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    while (i < n && byte_class(p[i]) < kBlank) ++i;
    return i;
}
#else
// Eight bytes at a time with the has-less-than and has-zero-byte tests. On a little-endian load the
// lowest flagged byte of each test is exact (borrows only run upward), so the lowest bit of their union
// is the first byte that ends the word.
std::size_t scan_word(const char* p, std::size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            uint64_t mask = (w - ones * 33) & ~w & highs;
            for (uint8_t v : {'{', '}', '(', ')', '\'', ':'}) {
                uint64_t x = w ^ (ones * v);
                mask |= (x - ones) & ~x & highs;
            }
            if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask) / 8);
        }
    }
    while (i < n && byte_class(p[i]) < kBlank) ++i;
    return i;
}
#endif

// Position of the first byte c in p[from, n), or n. Closing quotes and line ends are usually near, so
// a few blocks are searched here before handing the rest to memchr.
std::size_t find_byte(const char* p, std::size_t from, std::size_t n, char c) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i needle = _mm_set1_epi8(c);
    std::size_t i = from;
    for (std::size_t blocks = 0; blocks < 4 && i + 16 <= n; ++blocks, i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)))
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    from = i;
#endif
    const void* hit = std::memchr(p + from, c, n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
}

} // namespace

bool cmd_char_splits_text(char c) {
    return c == ';' || c == '|' || byte_class(c) == kPunct;
}

std::optional<CmdToken> cmd_parse_token(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && static_cast<uint8_t>(p[i]) <= 32) ++i;
        if (i == n) return std::nullopt;
        if (p[i] != '/' || i + 1 == n || (p[i + 1] != '/' && p[i + 1] != '*')) break;
        if (p[i + 1] == '/') {
            std::size_t nl = find_byte(p, i + 2, n, '\n');
            if (nl == n) return std::nullopt;
            i = nl + 1;
        } else {
            std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 2;
        }
    }
    switch (byte_class(p[i])) {
    case kQuote: {
        std::size_t start = i + 1;
        std::size_t end = find_byte(p, start, n, '"');
        if (end == n) return CmdToken{text.substr(start), text.substr(n)};
        return CmdToken{text.substr(start, end - start), text.substr(end + 1)};
    }
    case kPunct:
        return CmdToken{text.substr(i, 1), text.substr(i + 1)};
    default: {
        std::size_t len = scan_word(p + i, n - i);
        return CmdToken{text.substr(i, len), text.substr(i + len)};
    }
    }
}

CmdArgs cmd_tokenize(std::string_view line, CmdOrigin origin) {
    CmdArgs out;
    out.origin = origin;
    std::string_view rest = line;
    for (;;) {
        std::size_t i = 0;
        while (i < rest.size() && static_cast<uint8_t>(rest[i]) <= 32 && rest[i] != '\n') ++i;
        rest.remove_prefix(i);
        if (rest.empty() || rest.front() == '\n') break;
        bool second = out.argv.size() == 1;
        auto token = cmd_parse_token(rest);
        if (!token) break;
        // The raw rest starts where the second token's parse began, comments in front of it included.
        if (second) out.args.assign(rest);
        if (out.argv.size() < kCmdMaxArgs) out.argv.emplace_back(token->token);
        rest = token->rest;
    }
    return out;
}

bool cmd_writes_user_files(std::string_view name, std::size_t argc) {
    // prof_stop writes only when it is given a file name; screenshot keeps its own rule (text from further
    // out may add a new picture, never replace one).
    static constexpr std::string_view kWriters[] = {
        "game",
        "_apply_user_data_dir",
        "_deletesave",
        "_demo_delete",
        "_demo_rename",
        "vaultrix_install",
        "vaultrix_list",
        "_vaultrix",
        "menu_vaultrix",
        "save",
        "_demo_keep_file",
        "demo_keep",
        "demo_convert",
        // A new process, the video encoder, files written under the user's folder, and the user's own
        // input line.
        "capture",
        "capture_start",
        "demo_export",
        "_export_go",
        "menu_export",
        "hud_preset_save",
        "hud_preset_delete",
        "bugreport",
        "skywind_save",
        "con_type",
        // The menus' keys and typed text: a menu's actions delete saves, start a game and set the
        // user-only settings, so only the user's own text may press them.
        "menu_keys",
        "menu_text",
    };
    for (std::string_view w : kWriters)
        if (name == w) return true;
    // Every archive command reaches the network or installs files.
    if (name.starts_with("vaultrix_")) return true;
    return name == "prof_stop" && argc >= 2;
}

bool cmd_origin_may_write(CmdOrigin origin, const CmdArgs& args) {
    if (cmd_origin_is_user(origin)) return true;
    // The quicksave key of a game's own layout saves over its one slot; any other name it could give
    // would overwrite the user's own saves.
    return origin == CmdOrigin::key_content && args.argv.size() == 2 && ascii_iequals(args.argv[0], "save") &&
           args.argv[1] == kQuicksaveName;
}

bool cmd_origin_may_write(CmdOrigin origin, std::string_view) {
    return cmd_origin_is_user(origin);
}

std::string_view cmd_origin_name(CmdOrigin origin) {
    switch (origin) {
    case CmdOrigin::console:
        return "console";
    case CmdOrigin::command_line:
        return "command line";
    case CmdOrigin::user_config:
        return "user configuration";
    case CmdOrigin::key_content:
        return "a key the game bound";
    case CmdOrigin::game_defaults:
    case CmdOrigin::content:
        return "game content";
    case CmdOrigin::game_program:
        return "game program";
    case CmdOrigin::demo:
        return "demo";
    case CmdOrigin::server:
        return "server";
    }
    return "unknown";
}

void cbuf_add_text(CommandBuffer& buffer, std::string_view text, CmdOrigin origin) {
    if (text.empty()) return;
    buffer.text_.append(text);
    if (!buffer.chunks_.empty() && buffer.chunks_.back().origin == origin)
        buffer.chunks_.back().length += text.size();
    else
        buffer.chunks_.push_back({text.size(), origin});
}

void cbuf_insert_front(CommandBuffer& buffer, std::string_view text, CmdOrigin origin) {
    std::string& s = buffer.text_;
    // Text taken from this buffer itself would move under us when the room grows.
    std::string own;
    if (!text.empty() && std::less_equal<>()(s.data(), text.data()) &&
        std::less<>()(text.data(), s.data() + s.size())) {
        own.assign(text);
        text = own;
    }
    const std::size_t length = text.size() + 1;
    if (buffer.head_ < length) {
        // Out of room in front: move the pending text back by at least its own size, so the next
        // insertions of as many bytes again cost only their own bytes.
        const std::size_t pending = buffer.size();
        const std::size_t room = std::max<std::size_t>(pending + length, 256);
        if (s.capacity() >= room + pending) {
            // A warm buffer has the bytes already: move the text back in place, allocating nothing.
            const std::size_t from = buffer.head_;
            s.resize(room + pending); // only grows: room > head_
            std::memmove(s.data() + room, s.data() + from, pending);
        } else {
            std::string grown;
            grown.reserve(room + pending);
            grown.resize(room);
            grown.append(std::string_view(s).substr(buffer.head_));
            s = std::move(grown);
        }
        buffer.head_ = room;
    }
    buffer.head_ -= length;
    std::copy(text.begin(), text.end(), s.begin() + static_cast<std::ptrdiff_t>(buffer.head_));
    s[buffer.head_ + text.size()] = '\n';
    if (!buffer.chunks_.empty() && buffer.chunks_.front().origin == origin)
        buffer.chunks_.front().length += length;
    else
        buffer.chunks_.push_front({length, origin});
}

std::optional<BufferedCommand> cbuf_next_command(CommandBuffer& buffer) {
    if (buffer.empty()) return std::nullopt;
    std::string_view text = buffer.text();
    const std::size_t n = text.size();

    bool shell = false;
    std::size_t lead = 0;
    while (lead < n && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
    if (lead < n && text[lead] == '!') shell = true;

    bool quoted = false, comment = false;
    std::size_t end = 0;
    for (; end < n; ++end) {
        char c = text[end];
        if (c == '\n') break;
        if (c == '|') {
            if (!quoted && !comment) shell = true;
        } else if (c == '"') {
            if (!comment) quoted = !quoted;
        } else if (c == '/') {
            if (!quoted && end + 1 < n && text[end + 1] == '/') comment = true;
        } else if (c == ';') {
            if (!quoted && !comment && !shell) break;
        }
    }
    std::size_t consumed = end < n ? end + 1 : n;

    // The command's origin: the one furthest from the user among the chunks its text touches.
    auto& chunks = buffer.chunks_;
    CmdOrigin origin = chunks.front().origin;
    for (std::size_t covered = 0, k = 0; k < chunks.size() && covered < end; ++k) {
        origin = cmd_origin_weaker(origin, chunks[k].origin);
        covered += chunks[k].length;
    }
    for (std::size_t left = consumed; left > 0;) {
        auto& front = chunks.front();
        if (front.length > left) {
            front.length -= left;
            break;
        }
        left -= front.length;
        chunks.pop_front();
    }

    BufferedCommand out{std::string(text.substr(0, end)), origin};
    buffer.head_ += consumed;
    if (buffer.empty()) {
        buffer.text_.clear();
        buffer.head_ = 0;
    } else if (buffer.head_ > 4096 && buffer.head_ > 4 * (buffer.size() + 64)) {
        // Much more room in front than text: give most of it back, keeping twice the pending size for
        // insertions. The move costs less than the text consumed since the room was last this small.
        const std::size_t keep = 2 * (buffer.size() + 64);
        buffer.text_.erase(0, buffer.head_ - keep);
        buffer.head_ = keep;
    }
    return out;
}

std::optional<CmdArgs> cbuf_next_args(CommandBuffer& buffer) {
    auto command = cbuf_next_command(buffer);
    if (!command) return std::nullopt;
    return cmd_tokenize(command->text, command->origin);
}

} // namespace zcore
