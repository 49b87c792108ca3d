# The fonts built into the program: one line per role, "<role>|<file>|<face index>". Most files come from
# the distribution's font packages (fonts-inter, fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-core,
# fonts-noto-cjk); Rajdhani, Titillium Web and Kreon, which it does not package, from the font cache that
# scripts/deps.sh fills from their npm packages (SIL Open Font License; their licence texts lie beside
# them and are copied into the build's licenses folder). The four CJK roles share one collection file,
# embedded once.
# The cache folder as scripts/deps.sh chooses it (an empty variable counts as unset there too).
set(ZUI_FONT_CACHE "$ENV{ZORVA_FONT_DIR}")
if(NOT ZUI_FONT_CACHE)
    set(cache_root "$ENV{XDG_CACHE_HOME}")
    if(NOT cache_root)
        set(cache_root "$ENV{HOME}/.cache")
    endif()
    set(ZUI_FONT_CACHE "${cache_root}/zorva/fonts")
endif()
set(ZUI_FONT_DIRS /usr/share/fonts/opentype /usr/share/fonts/truetype "${ZUI_FONT_CACHE}")
set(ZUI_FONT_LICENCES Rajdhani-OFL.txt TitilliumWeb-OFL.txt Kreon-OFL.txt)

set(ZUI_FONT_ROLES
    "ui_inter|inter/Inter-Regular.otf|0"
    "ui_rajdhani|Rajdhani-Medium.ttf|0"
    "ui_titillium|TitilliumWeb-Regular.ttf|0"
    # Kreon's package holds the face only in per-script parts: the Latin one (Latin-1 and the common
    # punctuation); letters beyond it come from the fallback faces, as for any face.
    "ui_kreon|Kreon-Regular.ttf|0"
    "mono|dejavu/DejaVuSansMono.ttf|0"
    "fallback_armenian|noto/NotoSansArmenian-Regular.ttf|0"
    "fallback_georgian|noto/NotoSansGeorgian-Regular.ttf|0"
    "fallback_arabic|noto/NotoSansArabic-Regular.ttf|0"
    "fallback_hebrew|noto/NotoSansHebrew-Regular.ttf|0"
    "fallback_devanagari|noto/NotoSansDevanagari-Regular.ttf|0"
    "fallback_bengali|noto/NotoSansBengali-Regular.ttf|0"
    "fallback_gurmukhi|noto/NotoSansGurmukhi-Regular.ttf|0"
    "fallback_gujarati|noto/NotoSansGujarati-Regular.ttf|0"
    "fallback_tamil|noto/NotoSansTamil-Regular.ttf|0"
    "fallback_telugu|noto/NotoSansTelugu-Regular.ttf|0"
    "fallback_thai|noto/NotoSansThai-Regular.ttf|0"
    "fallback_khmer|noto/NotoSansKhmer-Regular.ttf|0"
    "fallback_ethiopic|noto/NotoSansEthiopic-Regular.ttf|0"
    "cjk_jp|noto/NotoSansCJK-Regular.ttc|0"
    "cjk_kr|noto/NotoSansCJK-Regular.ttc|1"
    "cjk_sc|noto/NotoSansCJK-Regular.ttc|2"
    "cjk_tc|noto/NotoSansCJK-Regular.ttc|3")

# Writes <out> (a C++ source) that embeds each file once with the assembler's .incbin and lists the roles
# in manifest order as zui::embedded_fonts().
function(zui_generate_font_source out)
    set(files "")
    set(table "")
    foreach(row IN LISTS ZUI_FONT_ROLES)
        string(REPLACE "|" ";" fields "${row}")
        list(GET fields 0 role)
        list(GET fields 1 rel)
        list(GET fields 2 face)
        set(path "")
        foreach(dir IN LISTS ZUI_FONT_DIRS)
            if(NOT path AND EXISTS "${dir}/${rel}")
                set(path "${dir}/${rel}")
            endif()
        endforeach()
        if(NOT path)
            message(FATAL_ERROR "font for ${role} not found: ${rel} (install the font packages, scripts/deps.sh)")
        endif()
        list(FIND files "${path}" index)
        if(index EQUAL -1)
            list(LENGTH files index)
            list(APPEND files "${path}")
        endif()
        string(APPEND table "    {\"${role}\", ${index}, ${face}},\n")
    endforeach()

    set(asm "")
    set(decls "")
    set(spans "")
    set(index 0)
    foreach(path IN LISTS files)
        string(APPEND asm "    \".balign 16\\n\"\n    \"zui_font_${index}_begin:\\n\"\n")
        string(APPEND asm "    \".incbin \\\"${path}\\\"\\n\"\n    \"zui_font_${index}_end:\\n\"\n")
        string(APPEND asm "    \".globl zui_font_${index}_begin\\n\"\n    \".globl zui_font_${index}_end\\n\"\n")
        string(APPEND decls "extern \"C\" const unsigned char zui_font_${index}_begin[];\n")
        string(APPEND decls "extern \"C\" const unsigned char zui_font_${index}_end[];\n")
        string(APPEND spans "    {zui_font_${index}_begin, zui_font_${index}_end},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated from zui/fonts/manifest.cmake at configure time; do not edit.
#include \"zui/fonts.h\"

#include <array>

#if defined(_WIN32)
#define ZUI_FONT_SECTION \".section .rdata,\\\"dr\\\"\\n\"
#else
#define ZUI_FONT_SECTION \".section .rodata\\n\"
#endif

__asm__(ZUI_FONT_SECTION
@asm@    \".text\\n\");

@decls@
namespace zui {
namespace {
struct FileSpan {
    const unsigned char* begin;
    const unsigned char* end;
};
const FileSpan kFiles[] = {
@spans@};
struct Row {
    const char* role;
    int file;
    uint32_t face;
};
const Row kRows[] = {
@table@};
} // namespace

std::vector<EmbeddedFont> embedded_fonts() {
    std::vector<EmbeddedFont> out;
    for (const Row& row : kRows) {
        const FileSpan& f = kFiles[row.file];
        out.push_back({row.role, std::span<const uint8_t>(f.begin, static_cast<std::size_t>(f.end - f.begin)), row.face});
    }
    return out;
}

} // namespace zui
" @ONLY)
endfunction()
