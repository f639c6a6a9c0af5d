# The project's sources, listed once for every build: the terminal's, the
# page's (emcc) and Windows' (mingw-w64). One glob per folder, so that a new
# file in a folder is built without an edit here, and a new folder of
# platform/host/ is part of the core unless it is a home.
#
#   VORKA_PORTABLE_PLATFORM_SOURCES  platform/*.cpp: the PC-independent part of
#                                    the platform that the real-mode build shares
#   VORKA_CORE_SOURCES               the hosted PC's core: those, and every folder
#                                    of platform/host/ but the homes and vt/
#   VORKA_VT_SOURCES                 vt/: keys from a terminal's bytes and the
#                                    screen drawn in them, for the homes on a VT
#   VORKA_COMMAND_LINE_SOURCES       command_line/: the machine's options from a
#                                    command line, for the homes with getopt_long
#   VORKA_STD_FILESYSTEM_SOURCES     std_filesystem/: host files through
#                                    std::filesystem, for the homes it reaches
#   VORKA_PROGRAM_SOURCES            the program: builder/ and window/
#   VORKA_TERMINAL_SOURCES, VORKA_TERMINAL_MAIN   the terminal home, and its main()
#   VORKA_WEB_SOURCES, VORKA_WEB_MAIN             the web home, and its main()
#   VORKA_WINDOWS_SOURCES, VORKA_WINDOWS_MAIN     the Windows home, and its main()
set(VORKA_HOMES terminal web windows)
set(VORKA_SHARED vt command_line std_filesystem)
set(host ${CMAKE_SOURCE_DIR}/platform/host)

file(GLOB VORKA_PORTABLE_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
file(GLOB VORKA_CORE_SOURCES CONFIGURE_DEPENDS ${host}/*/*.cpp)
list(JOIN VORKA_HOMES "|" homes)
list(JOIN VORKA_SHARED "|" shared)
list(FILTER VORKA_CORE_SOURCES EXCLUDE REGEX "^${host}/(${homes}|${shared})/")
list(PREPEND VORKA_CORE_SOURCES ${VORKA_PORTABLE_PLATFORM_SOURCES})

file(GLOB VORKA_PROGRAM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/builder/*.cpp
                                                  ${CMAKE_SOURCE_DIR}/window/*.cpp)

file(GLOB VORKA_VT_SOURCES CONFIGURE_DEPENDS ${host}/vt/*.cpp)
file(GLOB VORKA_COMMAND_LINE_SOURCES CONFIGURE_DEPENDS ${host}/command_line/*.cpp)
file(GLOB VORKA_STD_FILESYSTEM_SOURCES CONFIGURE_DEPENDS ${host}/std_filesystem/*.cpp)

set(VORKA_TERMINAL_MAIN ${host}/terminal/main.cpp)
file(GLOB VORKA_TERMINAL_SOURCES CONFIGURE_DEPENDS ${host}/terminal/*.cpp)
list(REMOVE_ITEM VORKA_TERMINAL_SOURCES ${VORKA_TERMINAL_MAIN})

set(VORKA_WEB_MAIN ${host}/web/web_main.cpp)
file(GLOB VORKA_WEB_SOURCES CONFIGURE_DEPENDS ${host}/web/*.cpp)
list(REMOVE_ITEM VORKA_WEB_SOURCES ${VORKA_WEB_MAIN})

set(VORKA_WINDOWS_MAIN ${host}/windows/main.cpp)
file(GLOB VORKA_WINDOWS_SOURCES CONFIGURE_DEPENDS ${host}/windows/*.cpp)
list(REMOVE_ITEM VORKA_WINDOWS_SOURCES ${VORKA_WINDOWS_MAIN})

unset(host)
unset(homes)
unset(shared)
