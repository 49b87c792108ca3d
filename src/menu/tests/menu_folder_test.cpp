// The folder browser on temporary trees: listing, walking, hidden folders and choosing a user-data root.
#include "src/menu/menu_draw.h"
#include "src/menu/menu_folder.h"
#include "src/menu/menu_input.h"

#include "src/host/atomic_file.h"
#include "src/host/user_dir.h"
#include "tests/support/temp_dir.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <random>

namespace zorva::menu {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const DirBrowserState& b) {
    std::vector<std::string> out;
    for (const auto& e : b.entries) out.push_back(e.parent ? ".." : e.name);
    return out;
}

DirBrowserOutcome press(DirBrowserState& b, int32_t key, MenuActions* out = nullptr) {
    MenuActions ignored;
    return dir_browser_key(b, key, std::nullopt, out ? *out : ignored);
}

TEST(FolderBrowser, ListsFoldersInNameOrderBehindTheParentRow) {
    zsupport::TempDir dir;
    for (auto n : {"b", "A", "a_c", ".hidden", "ab"}) dir.mkdir(std::string("t/") + n);
    dir.write("t/file.txt", "x");
    DirBrowserState b;
    dir_browser_open(b, dir / "t/missing/deeper"); // the nearest existing parent is shown
    EXPECT_EQ(b.path, fs::absolute(dir / "t").lexically_normal());
    EXPECT_EQ(names(b), (std::vector<std::string>{"..", "A", "a_c", "ab", "b"}));
    // Leaving a dot folder shows the hidden ones and selects it.
    b.path = fs::absolute(dir / "t/.hidden");
    dir_browser_list(b, std::nullopt);
    EXPECT_TRUE(press(b, keys::BACKSPACE).kind == DirBrowserOutcome::Kind::stay);
    EXPECT_TRUE(b.show_hidden);
    EXPECT_EQ(b.entries[b.selection].name, ".hidden");
    // Show Hidden keeps the selection on the same name.
    b.selection = 3; // "a_c"
    dir_browser_button(b, 2);
    EXPECT_EQ(b.entries[b.selection].name, "a_c");
}

TEST(FolderBrowser, KeysWalkTheList) {
    zsupport::TempDir dir;
    for (int i = 0; i < 20; ++i) dir.mkdir("t/f" + std::to_string(100 + i));
    DirBrowserState b;
    dir_browser_open(b, dir / "t");
    ASSERT_EQ(b.entries.size(), 21u);
    press(b, keys::END);
    EXPECT_EQ(b.selection, 20u);
    EXPECT_EQ(b.scroll, 8u);
    MenuActions out;
    press(b, keys::DOWNARROW, &out); // wraps to the first row
    EXPECT_EQ(b.selection, 0u);
    EXPECT_EQ(b.scroll, 0u);
    EXPECT_EQ(out, (MenuActions{MenuAction::sound(kSoundMove)}));
    press(b, keys::UPARROW);
    EXPECT_EQ(b.selection, 20u);
    press(b, 150); // PGUP
    EXPECT_EQ(b.selection, 7u);
    EXPECT_EQ(b.scroll, 7u);
    press(b, keys::ENTER); // into f106
    EXPECT_EQ(b.path.filename(), "f106");
    EXPECT_EQ(names(b), (std::vector<std::string>{".."}));
    press(b, keys::LEFTARROW);
    EXPECT_EQ(b.entries[b.selection].name, "f106");
    EXPECT_EQ(press(b, keys::ESCAPE).kind, DirBrowserOutcome::Kind::close);
}

TEST(FolderBrowser, TheRootHasNoParentRow) {
    DirBrowserState b;
    dir_browser_open(b, fs::absolute("/").root_path());
    ASSERT_FALSE(b.entries.empty());
    EXPECT_FALSE(b.entries.front().parent);
    const fs::path before = b.path;
    EXPECT_FALSE(dir_browser_parent(b));
    press(b, keys::LEFTARROW);
    EXPECT_EQ(b.path, before);
}

struct Choice {
    zsupport::TempDir dir;
    DirBrowserState b;
    Choice() {
        dir.mkdir("old/zorva-source-port");
        b.user_dir = dir / "old/zorva-source-port";
        b.platform_dir = dir / "platform";
    }
};

TEST(FolderBrowser, ChoosingARoot) {
    {
        // The root that already holds the user data: nothing to change.
        Choice c;
        dir_browser_open(c.b, c.dir / "old");
        EXPECT_EQ(dir_browser_select_folder(c.b).kind, DirBrowserOutcome::Kind::close);
    }
    {
        // Only userdata.path in the old folder: a switch without asking; the program folder of the new root
        // does not exist yet, the probe goes to the root.
        Choice c;
        c.dir.write("old/zorva-source-port/USERDATA.PATH", "/x\n");
        c.dir.mkdir("new");
        dir_browser_open(c.b, c.dir / "new");
        const auto o = dir_browser_select_folder(c.b);
        ASSERT_EQ(o.kind, DirBrowserOutcome::Kind::change);
        EXPECT_EQ(o.choice.root, fs::absolute(c.dir / "new").lexically_normal());
        EXPECT_FALSE(o.choice.copy);
        EXPECT_EQ(zcore::list_dir(c.dir / "new")->size(), 0u); // the probe is gone again
    }
    {
        // With data the question comes, Copy Data first; choosing it switches with the copy flag.
        Choice c;
        c.dir.write("old/zorva-source-port/config.cfg", "x");
        c.dir.mkdir("new/zorva-source-port");
        dir_browser_open(c.b, c.dir / "new/zorva-source-port");
        EXPECT_EQ(dir_browser_select_folder(c.b).kind, DirBrowserOutcome::Kind::stay);
        ASSERT_TRUE(c.b.copy_dialog);
        EXPECT_EQ(c.b.copy_dialog->root, fs::absolute(c.dir / "new").lexically_normal());
        EXPECT_EQ(c.b.copy_dialog->cursor, 0u);
        const auto o = press(c.b, keys::ENTER);
        ASSERT_EQ(o.kind, DirBrowserOutcome::Kind::change);
        EXPECT_TRUE(o.choice.copy);
    }
    {
        // A root inside the current user data: no copy is offered (it would copy a tree into itself).
        Choice c;
        c.dir.write("old/zorva-source-port/config.cfg", "x");
        c.dir.mkdir("old/zorva-source-port/inner");
        dir_browser_open(c.b, c.dir / "old/zorva-source-port/inner");
        dir_browser_select_folder(c.b);
        ASSERT_TRUE(c.b.copy_dialog);
        EXPECT_FALSE(c.b.copy_dialog->copy_offered);
        EXPECT_EQ(c.b.copy_dialog->cursor, 1u);
        press(c.b, keys::RIGHTARROW);
        press(c.b, keys::RIGHTARROW); // past Cancel, over Copy Data, back to Switch Only
        EXPECT_EQ(c.b.copy_dialog->cursor, 1u);
        const auto o = press(c.b, keys::ENTER);
        EXPECT_EQ(o.kind, DirBrowserOutcome::Kind::change);
        EXPECT_FALSE(o.choice.copy);
    }
}

TEST(FolderBrowser, ATargetThatIsNoFolderOrCannotBeWrittenShowsWhy){{Choice c;
c.dir.write("file/zorva-source-port", "not a folder");
dir_browser_open(c.b, c.dir / "file");
EXPECT_EQ(dir_browser_select_folder(c.b).kind, DirBrowserOutcome::Kind::stay);
ASSERT_TRUE(c.b.error);
EXPECT_TRUE(c.b.error->starts_with("Not a directory: ")) << *c.b.error;
press(c.b, keys::HOME); // navigation clears it
press(c.b, keys::ENTER);
EXPECT_FALSE(c.b.error);
} // namespace
{
    // A link at the probe's name is never written through nor removed.
    Choice c;
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    c.dir.write("victim.txt", "keep");
    c.dir.mkdir("new");
    c.dir.symlink("../victim.txt", "new/.vem_write_probe_" + std::to_string(host::process_id()));
    dir_browser_open(c.b, c.dir / "new");
    dir_browser_select_folder(c.b);
    ASSERT_TRUE(c.b.error);
    EXPECT_TRUE(c.b.error->starts_with("Directory is not writable: ")) << *c.b.error;
    EXPECT_EQ(c.dir.read("victim.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(c.dir / ("new/.vem_write_probe_" + std::to_string(host::process_id()))));
}
#ifndef _WIN32
{
    Choice c;
    c.dir.mkdir("ro");
    fs::permissions(c.dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes anywhere; the read-only case cannot be seen then.
    if (!host::create_file_new(c.dir / "ro/probe", {})) {
        dir_browser_open(c.b, c.dir / "ro");
        dir_browser_select_folder(c.b);
        ASSERT_TRUE(c.b.error);
        EXPECT_TRUE(c.b.error->starts_with("Directory is not writable: ")) << *c.b.error;
    }
    fs::permissions(c.dir / "ro", fs::perms::owner_all);
}
#endif
} // namespace zorva::menu

// Random trees of dot names, invalid UTF-8 names, unreadable folders and link loops: walking never fails
// and the parent row stays usable.
TEST(FolderBrowser, RandomTreesAndRandomKeys) {
    ZSUPPORT_SKIP_WITHOUT_LINKS();
    std::mt19937 rng(122);
    zsupport::TempDir dir;
    const fs::path top = dir.mkdir("t");
    for (int i = 0; i < 40; ++i) {
        std::string name = std::string(1, "._ab"[rng() % 4]) + std::to_string(rng() % 100);
        if (rng() % 5 == 0) name += "\xff\xfe";
        std::string parent = rng() % 2 ? "t" : "t/a" + std::to_string(rng() % 5);
        std::error_code ec;
        fs::create_directories(top.parent_path() / parent / name, ec);
    }
    dir.symlink(".", "t/loop");
    dir.symlink("missing", "t/dangling");
#ifndef _WIN32
    dir.mkdir("t/locked");
    fs::permissions(dir / "t/locked", fs::perms::none);
#endif
    DirBrowserState b;
    b.user_dir = dir / "user";
    dir_browser_open(b, top);
    const int32_t pool[] = {keys::UPARROW,    keys::DOWNARROW, 149,           150,
                            keys::HOME,       keys::END,       keys::ENTER,   keys::LEFTARROW,
                            keys::RIGHTARROW, keys::TAB,       keys::YBUTTON, keys::BACKSPACE};
    for (int k = 0; k < 400; ++k) {
        press(b, pool[rng() % std::size(pool)]);
        if (b.focus == 1) b.focus = 0;
        // Stay inside the temporary tree.
        if (b.path.string().size() < top.string().size()) dir_browser_open(b, top);
        const std::size_t n = b.entries.size();
        ASSERT_LE(b.selection, n > 0 ? n - 1 : 0);
        ASSERT_LE(b.scroll, n > 13 ? n - 13 : 0);
        if (b.read_failed) {
            ASSERT_EQ(n, 1u);
            EXPECT_TRUE(dir_browser_parent(b));
        }
    }
#ifndef _WIN32
    fs::permissions(dir / "t/locked", fs::perms::owner_all);
#endif
}

TEST(FolderBrowser, TheChoiceGoesBackToTheGameplayRowWithItsCommand) {
    Choice c;
    c.dir.mkdir("new");
    MenuState s;
    menu_open_folder_browser(s, c.dir / "new", c.b.user_dir, c.b.platform_dir);
    EXPECT_EQ(s.page, kPageFolderBrowser);
    zcore::CvarRegistry reg;
    const auto out = menu_key_dispatch(s, keys::XBUTTON, reg, false);
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(s.option_cursor, 16u);
    ASSERT_TRUE(s.chosen_user_dir);
    EXPECT_EQ(s.chosen_user_dir->root, fs::absolute(c.dir / "new").lexically_normal());
    EXPECT_EQ(out.back(), MenuAction::command("_apply_user_data_dir\n"));
}

// The copy question dims the whole window, also beside the 640 x 360 screen of a window of another shape.
TEST(FolderBrowser, TheCopyQuestionDimsTheWholeWindow) {
    DirBrowserState b;
    b.copy_dialog = DirCopyDialog{fs::path("/somewhere"), 0, true};
    zui::DrawContext ctx;
    ctx.width = 1024;
    ctx.height = 768;
    menu_frame_modern(ctx);
    ASSERT_EQ(ctx.origin, (std::array<float, 2>{192, 204})); // the screen sits in the middle
    dir_browser_draw(b, ctx, false, 0);
    bool dimmed = false;
    for (const auto& c : ctx.commands)
        if (const auto* f = std::get_if<zframe::DrawFill>(&c); f && f->colour == zui::Rgba{0, 0, 0, 0.55f})
            dimmed = dimmed || (f->x <= 0 && f->y <= 0 && f->x + f->w >= 1024 && f->y + f->h >= 768);
    EXPECT_TRUE(dimmed);
}

} // namespace
} // namespace zorva::menu
