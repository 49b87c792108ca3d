// Command text: the script tokenizer, command-line tokenizing and the command buffer.
//
//   cmd_parse_token(text)          next token and the rest of the text, as views; none at the end
//   CmdOrigin                      where a piece of command text came from
//   cmd_char_splits_text(c)        the separators and tokenizer characters outside quotes
//   cmd_tokenize(line[, origin])   CmdArgs: up to 80 tokens, the raw argument text and the origin
//   cmd_origin_is_user(origin)     true for text the user typed or wrote (console, command line, own config)
//   cmd_origin_weaker(a, b)        the less trusted of two origins
//   cmd_exec_origin(asker, file)   the origin a script file's text runs with
//   cmd_writes_user_files(n, argc) the commands that write, move or delete files, start a process or press
//                                  the menus' keys: the user's text only
//   cmd_origin_may_write(o, args)  whether text of origin o may run such a command with these words
//   kQuicksaveName                 the one save name a key that game content bound may save under
//   CommandBuffer                  pending command text with the origin of every chunk
//   cbuf_add_text(buf, t, o)       append text to the end
//   cbuf_insert_front(buf, t, o)   put text + line break in front of what is queued
//   cbuf_next_command(buf)         take the next command (and its origin) off the front
//   cbuf_next_args(buf)            the same, tokenized: CmdArgs carrying the command's origin
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zcore {

struct CmdToken {
    std::string_view token; // view into the text given to cmd_parse_token
    std::string_view rest;  // the text after the token
};

// Splits off the next token: a quoted text, one of { } ( ) ' :, or a word. Skips blanks (every byte of
// 32 or less), // line comments and /* block comments */. Allocates nothing.
std::optional<CmdToken> cmd_parse_token(std::string_view text);

// True for the bytes that split command text apart wherever they stand outside quotes: the separators ';'
// and '|' and the tokenizer's own characters { } ( ) ' :. A name or value holding one reads back as more
// than one word or command.
bool cmd_char_splits_text(char c);

// Where command text came from. Executors refuse shell mode, process starts and file writes to text that
// did not come from the user. The order runs from the user outward: when one command is made of text from
// several chunks, it carries the origin furthest from the user.
enum class CmdOrigin : uint8_t {
    console,      // typed at the console
    command_line, // +command sequences of the program's command line
    user_config,  // the user's own configuration and key bindings
    key_content,  // a key binding that game content made, run because the user pressed the key
    // The base game's default key layout (its default.cfg, or the program's own for a game that has
    // none): trusted as game content, but the keys it binds are the defaults the configuration keeps.
    game_defaults,
    content,      // game or mod content files (the game's start-up script, cfg files inside packs)
    game_program, // the game program (localcmd and similar)
    demo,         // commands read from a demo being played
    server,       // text sent by a remote server
};

constexpr bool cmd_origin_is_user(CmdOrigin origin) {
    return origin == CmdOrigin::console || origin == CmdOrigin::command_line ||
           origin == CmdOrigin::user_config;
}

// The less trusted of two origins: text that a less trusted source made run is never trusted more than
// that source.
constexpr CmdOrigin cmd_origin_weaker(CmdOrigin a, CmdOrigin b) {
    return static_cast<uint8_t>(a) > static_cast<uint8_t>(b) ? a : b;
}

// The origin of a script file's text when text of origin `asker` runs it and the file, by where it lies,
// is trusted as `file` (the user's own folder: user_config; game or mod data: content; what a server
// delivered: server). The user and the game's own scripts get the file's trust, since a game's start-up
// script runs the user's config.cfg and autoexec.cfg as the user's; a game program, a demo or a server
// never gets more than its own by naming a file.
constexpr CmdOrigin cmd_exec_origin(CmdOrigin asker, CmdOrigin file) {
    return static_cast<uint8_t>(asker) > static_cast<uint8_t>(CmdOrigin::content)
               ? cmd_origin_weaker(asker, file)
               : file;
}

// Whether a command (its name in lower case, with `argc` words counting the name) writes, moves or
// deletes files of the user's (saves, demos, the user's folder, installed mods), starts a process, or
// presses keys and types text on the menus (whose actions do all of that and set the user-only
// settings), so that only the user's own text may run it. Every gate asks this one list.
bool cmd_writes_user_files(std::string_view name, std::size_t argc);

// The save name of the game's own quicksave key ("save quick").
inline constexpr std::string_view kQuicksaveName = "quick";

struct CmdArgs;
// Whether text of that origin may run such a command (args.argv[0] its name as typed): the user's own text
// may; a key that game content bound, pressed by the user, may save under kQuicksaveName and nothing
// else; no other origin may.
bool cmd_origin_may_write(CmdOrigin origin, const CmdArgs& args);
// The same for a command that is known by its name alone: only the user's own text.
bool cmd_origin_may_write(CmdOrigin origin, std::string_view name);

std::string_view cmd_origin_name(CmdOrigin origin);

inline constexpr std::size_t kCmdMaxArgs = 80;

struct CmdArgs {
    std::vector<std::string> argv; // at most kCmdMaxArgs tokens; argv[0] is the command name as typed
    std::string args;              // raw text from the second token to the end; empty with fewer than two
    // Where the line came from, so text stored from it (aliases, bindings, delayed commands) keeps the
    // trust of its definition. A line of unknown source is trusted least.
    CmdOrigin origin = CmdOrigin::server;
};

// Tokenizes one command line; stops at the first line break found between tokens.
CmdArgs cmd_tokenize(std::string_view line, CmdOrigin origin = CmdOrigin::server);

struct BufferedCommand {
    std::string text; // the command without its separator
    CmdOrigin origin;
};

// The queue of pending command text of one command context. Commands are separated by line breaks and
// by ';' outside quotes, comments and shell text. Shell text is a command whose first byte after spaces
// and tabs is '!', or one with an unquoted '|' before the ';' (a pipe); a '!' further in is an ordinary
// byte, as game configs write "enabled! ; bind 1 x".
//
// The pending text sits at the back of one string with free room in front of it, so putting text in front
// costs the size of that text, not of everything queued: alias expansions stay linear however much a
// config has queued behind them.
class CommandBuffer {
public:
    bool empty() const { return text_.size() == head_; }
    std::size_t size() const { return text_.size() - head_; }
    // The pending text, for inspection.
    std::string_view text() const { return std::string_view(text_).substr(head_); }
    // The bytes held, the room in front included: never more than a few times the pending text.
    std::size_t held() const { return text_.size(); }

private:
    friend void cbuf_add_text(CommandBuffer&, std::string_view, CmdOrigin);
    friend void cbuf_insert_front(CommandBuffer&, std::string_view, CmdOrigin);
    friend std::optional<BufferedCommand> cbuf_next_command(CommandBuffer&);

    struct Chunk {
        std::size_t length;
        CmdOrigin origin;
    };
    std::string text_;
    std::size_t head_ = 0;     // free bytes in front of the pending text: consumed text and room to insert
    std::deque<Chunk> chunks_; // cover text_[head_..] in order; never of length 0
};

void cbuf_add_text(CommandBuffer& buffer, std::string_view text, CmdOrigin origin);
void cbuf_insert_front(CommandBuffer& buffer, std::string_view text, CmdOrigin origin);
std::optional<BufferedCommand> cbuf_next_command(CommandBuffer& buffer);
// The next command tokenized, its origin in CmdArgs::origin; absent when the buffer is empty.
std::optional<CmdArgs> cbuf_next_args(CommandBuffer& buffer);

} // namespace zcore
