# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (POSIX threads variant). Programs built here
# run under Wine: CTest and test discovery go through the emulator set below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZORVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZORVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORVA_MINGW_TRIPLE}-windres)
# Test files that include the program's whole host record make more than the 32,767 sections a plain COFF
# object holds; the big-object form holds 2^31.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

# The cross prefix with the dependencies that scripts/deps-windows.sh builds.
if(DEFINED ENV{ZORVA_MINGW_PREFIX})
    set(ZORVA_MINGW_PREFIX "$ENV{ZORVA_MINGW_PREFIX}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(ZORVA_MINGW_PREFIX "$ENV{XDG_CACHE_HOME}/zorva/mingw64")
else()
    set(ZORVA_MINGW_PREFIX "$ENV{HOME}/.cache/zorva/mingw64")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ZORVA_MINGW_TRIPLE} "${ZORVA_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++, thread and stack-protector runtimes are linked in, so a program needs no MinGW DLL beside it
# (the codecs of the cross prefix are built with stack protection). Both archives come whole: these flags
# precede the objects that use them.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -lssp -Wl,--no-whole-archive,-Bdynamic")

# GNU ld takes many minutes to link the biggest test programs; LLVM's linker takes seconds. The driver's
# own link line is run under it (cmake/mingw_lld_link.py says why it cannot simply be chosen).
find_program(ZORVA_MINGW_LLD ld.lld)
find_program(ZORVA_PYTHON3 python3)
if(ZORVA_MINGW_LLD AND ZORVA_PYTHON3)
    foreach(lang C CXX)
        set(CMAKE_${lang}_LINKER_LAUNCHER "${ZORVA_PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/mingw_lld_link.py"
            "${ZORVA_MINGW_LLD}")
    endforeach()
endif()

# pkg-config must see the cross prefix's .pc files and the MinGW sysroot's (zlib, which FreeType names)
# only, never the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${ZORVA_MINGW_PREFIX}/lib/pkgconfig:/usr/${ZORVA_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The DLLs of the cross prefix (SDL3) are found through WINEPATH when a program runs under Wine.
find_program(ZORVA_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(ZORVA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env "WINEPATH=${ZORVA_MINGW_PREFIX}/bin" "${ZORVA_WINE}")
endif()
