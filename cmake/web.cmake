# The WebAssembly build, configured with emcmake: the same engine, game and program sources
# as the desktop build, linked against libraries that scripts/web-setup.sh built from Debian's
# source packages into a cache outside the build tree. Included from the top CMakeLists.txt
# before its find_package calls, which are answered here from that cache.
#
# Nothing is fetched at build time: the libraries are linked as .a files by path (a -lSDL2
# flag would make emcc fetch its own copy of SDL), and the page loads no outside file.
include_guard(GLOBAL)

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web.cmake is for the WebAssembly build: configure with emcmake cmake")
endif()

# --- the cached libraries -------------------------------------------------------------------

set(_web_cache "$ENV{RIDGELINE_WEB_CACHE}")
if(NOT _web_cache)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_web_cache "$ENV{XDG_CACHE_HOME}/ridgeline-web")
  else()
    set(_web_cache "$ENV{HOME}/.cache/ridgeline-web")
  endif()
endif()
set(RIDGELINE_WEB_DEPS "${_web_cache}/deps.cmake" CACHE FILEPATH
    "The list of library prefixes written by scripts/web-setup.sh")
if(NOT EXISTS "${RIDGELINE_WEB_DEPS}")
  message(FATAL_ERROR "${RIDGELINE_WEB_DEPS} not found: run scripts/web-setup.sh first, which builds "
                      "the web libraries into ${_web_cache}")
endif()
include("${RIDGELINE_WEB_DEPS}")

set(_web_libs
    "${RIDGELINE_WEB_BOX2D}/lib/libbox2d.a"
    "${RIDGELINE_WEB_SQLITE3}/lib/libsqlite3.a"
    "${RIDGELINE_WEB_SDL2}/lib/libSDL2.a"
    "${RIDGELINE_WEB_SDL2_TTF}/lib/libSDL2_ttf.a"
    "${RIDGELINE_WEB_SDL2_MIXER}/lib/libSDL2_mixer.a"
    "${RIDGELINE_WEB_FREETYPE}/lib/libfreetype.a"
    "${RIDGELINE_WEB_JSON}/include/nlohmann/json.hpp")
foreach(f ${_web_libs})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "${f} is missing from the web library cache: run scripts/web-setup.sh again")
  endif()
endforeach()

# The page is the program: no desktop window program, no test or benchmark programs (those
# run natively), no sanitizers (not available for this target).
set(RIDGELINE_APP OFF CACHE BOOL "" FORCE)
set(RIDGELINE_TESTS OFF CACHE BOOL "" FORCE)
set(RIDGELINE_BENCH OFF CACHE BOOL "" FORCE)
set(RIDGELINE_SANITIZE OFF CACHE BOOL "" FORCE)

# Optimised for size: the download is the page's first cost on a phone (-Oz also makes the
# link's optimiser shrink the module; -flto lets it drop and merge across our files: about
# 50 KB less gzipped than -Os alone). Float arithmetic is the same at every level.
set(RIDGELINE_WEB_OPT "-Oz -flto" CACHE STRING "Optimisation of the page")
set(CMAKE_CXX_FLAGS_RELEASE "${RIDGELINE_WEB_OPT} -DNDEBUG")

# Bad level, rig and configuration files are reported by catching the parser's exceptions, so
# the web build keeps exception catching on (emcc turns it off by default).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# find_package(box2d) and find_package(nlohmann_json) are answered by small package files that
# point at the cache, written into the build tree.
set(_web_pkg "${CMAKE_BINARY_DIR}/web-packages")
file(WRITE "${_web_pkg}/box2d/box2dConfig.cmake"
     "if(NOT TARGET box2d::box2d)\n"
     "  add_library(box2d::box2d STATIC IMPORTED)\n"
     "  set_target_properties(box2d::box2d PROPERTIES\n"
     "    IMPORTED_LOCATION \"${RIDGELINE_WEB_BOX2D}/lib/libbox2d.a\"\n"
     "    INTERFACE_INCLUDE_DIRECTORIES \"${RIDGELINE_WEB_BOX2D}/include\")\n"
     "endif()\n")
file(WRITE "${_web_pkg}/nlohmann_json/nlohmann_jsonConfig.cmake"
     "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
     "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
     "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
     "    INTERFACE_INCLUDE_DIRECTORIES \"${RIDGELINE_WEB_JSON}/include\")\n"
     "endif()\n")
# Their versions, from the cache's folder names (<package>-<version>-<Debian revision>), so
# the top CMakeLists.txt's minimum versions are checked here too.
foreach(_pkg box2d nlohmann_json)
  if(_pkg STREQUAL "box2d")
    set(_dir "${RIDGELINE_WEB_BOX2D}")
  else()
    set(_dir "${RIDGELINE_WEB_JSON}")
  endif()
  string(REGEX MATCH "-([0-9]+(\\.[0-9]+)*)[^/]*$" _ "${_dir}")
  file(WRITE "${_web_pkg}/${_pkg}/${_pkg}ConfigVersion.cmake"
       "set(PACKAGE_VERSION \"${CMAKE_MATCH_1}\")\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n"
       "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "endif()\n")
endforeach()
string(REGEX MATCH "-([0-9]+(\\.[0-9]+)*)[^/]*$" _ "${RIDGELINE_WEB_SQLITE3}")
set(_sqlite_version "${CMAKE_MATCH_1}")
set(box2d_DIR "${_web_pkg}/box2d" CACHE PATH "" FORCE)
set(nlohmann_json_DIR "${_web_pkg}/nlohmann_json" CACHE PATH "" FORCE)

# pkg_check_modules(SQLITE3 ... sqlite3) reads a .pc file of ours and nothing else; the library
# it would look for is named in advance, so no search re-rooted into emcc's sysroot is made.
file(WRITE "${_web_pkg}/pkgconfig/sqlite3.pc"
     "Name: sqlite3\nDescription: SQLite built for the web\nVersion: ${_sqlite_version}\n"
     "Cflags: -I${RIDGELINE_WEB_SQLITE3}/include\n"
     "Libs: -L${RIDGELINE_WEB_SQLITE3}/lib -lsqlite3\n")
set(ENV{PKG_CONFIG_LIBDIR} "${_web_pkg}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(pkgcfg_lib_SQLITE3_sqlite3 "${RIDGELINE_WEB_SQLITE3}/lib/libsqlite3.a" CACHE FILEPATH "" FORCE)

file(WRITE "${_web_pkg}/library-functions.txt" "$autoResumeAudioContext\n$dynCall\n")

# --- the page ---------------------------------------------------------------------------------

set(RIDGELINE_WEB_OUTPUT_DIR "${CMAKE_BINARY_DIR}" CACHE PATH
    "Where the page goes: index.html, index.js, index.wasm, index.data")
# The ride server of the page's world tables (http:// or https://): none by default, and then the
# page makes no request of any server. tools/web_page.py checks it and writes it into index.html.
set(RIDGELINE_WEB_SERVER "" CACHE STRING "The ride server the page's world tables use; empty for none")

# Called once the top CMakeLists.txt has defined the engine and game libraries.
function(ridgeline_web_program)
  set(src "${CMAKE_SOURCE_DIR}")
  set(_web_pkg "${CMAKE_BINARY_DIR}/web-packages")
  file(GLOB_RECURSE app_sources CONFIGURE_DEPENDS "${src}/src/app/*.cpp")
  add_executable(ridgeline_web ${app_sources})
  set_target_properties(ridgeline_web PROPERTIES OUTPUT_NAME index SUFFIX ".html"
                        RUNTIME_OUTPUT_DIRECTORY "${RIDGELINE_WEB_OUTPUT_DIR}")
  target_include_directories(ridgeline_web SYSTEM PRIVATE
                             "${RIDGELINE_WEB_SDL2}/include/SDL2" "${RIDGELINE_WEB_SDL2}/include"
                             "${RIDGELINE_WEB_SDL2_TTF}/include/SDL2" "${RIDGELINE_WEB_SDL2_MIXER}/include/SDL2"
                             "${RIDGELINE_STB_INCLUDE_DIR}")
  target_compile_definitions(ridgeline_web PRIVATE RIDGELINE_VERSION="${PROJECT_VERSION}")
  ridgeline_warnings(ridgeline_web)
  # By path, in dependency order (wasm-ld does not mind, but a reader might).
  target_link_libraries(ridgeline_web PRIVATE ridgeline_game
                        "${RIDGELINE_WEB_SDL2_TTF}/lib/libSDL2_ttf.a"
                        "${RIDGELINE_WEB_FREETYPE}/lib/libfreetype.a"
                        "${RIDGELINE_WEB_SDL2_MIXER}/lib/libSDL2_mixer.a"
                        "${RIDGELINE_WEB_SDL2}/lib/libSDL2.a")

  # The fonts of assets/fonts/ cut to the characters the game can write (Debian's fonttools):
  # Latin-1, the common punctuation, and any other character of the sources, level, bike and
  # configuration files. The cuts go where the program looks, /assets/fonts/ in the page.
  find_program(RIDGELINE_PYFTSUBSET pyftsubset)
  if(NOT RIDGELINE_PYFTSUBSET)
    message(FATAL_ERROR "pyftsubset not found: install fonttools (scripts/web-setup.sh does)")
  endif()
  set(cut_dir "${CMAKE_BINARY_DIR}/fonts")
  file(GLOB_RECURSE text_sources CONFIGURE_DEPENDS "${src}/src/*.cpp" "${src}/src/*.h" "${src}/assets/*.json")
  set(cut_fonts)
  foreach(font DejaVuSans DejaVuSans-Bold)
    add_custom_command(
      OUTPUT "${cut_dir}/${font}.ttf"
      COMMAND "${Python3_EXECUTABLE}" "${src}/tools/font_subset.py" "${RIDGELINE_PYFTSUBSET}"
              "${src}/assets/fonts/${font}.ttf" "${cut_dir}/${font}.ttf" "${src}/src" "${src}/assets"
      DEPENDS "${src}/tools/font_subset.py" "${src}/assets/fonts/${font}.ttf" ${text_sources}
      COMMENT "Cutting ${font}.ttf to the game's characters" VERBATIM)
    list(APPEND cut_fonts "${cut_dir}/${font}.ttf")
  endforeach()
  add_custom_target(ridgeline_web_fonts DEPENDS ${cut_fonts})
  add_dependencies(ridgeline_web ridgeline_web_fonts)

  # The other assets, their JSON without spaces (tools/web_assets.py): the same values.
  set(packed_dir "${CMAKE_BINARY_DIR}/assets")
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS "${src}/assets/*")
  add_custom_command(
    OUTPUT "${packed_dir}/.packed"
    COMMAND "${Python3_EXECUTABLE}" "${src}/tools/web_assets.py" "${src}/assets" "${packed_dir}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${packed_dir}/.packed"
    DEPENDS "${src}/tools/web_assets.py" ${asset_files}
    COMMENT "Packing the assets for the page" VERBATIM)
  add_custom_target(ridgeline_web_assets DEPENDS "${packed_dir}/.packed")
  add_dependencies(ridgeline_web ridgeline_web_assets)

  target_link_options(ridgeline_web PRIVATE
    "--shell-file=${src}/web/shell.html"
    "--pre-js=${src}/web/pre.js"
    "--js-library=${src}/web/library.js"
    # The packed assets (no whole fonts), then the fonts' cuts in their place.
    "SHELL:--exclude-file ${packed_dir}/.packed"
    "SHELL:--preload-file ${packed_dir}@/assets"
    "SHELL:--preload-file ${cut_dir}@/assets/fonts"
    -lidbfs.js
    -sALLOW_MEMORY_GROWTH=1
    # This emcc's HTML minifier faults on the shell page.
    -sMINIFY_HTML=0
    # SDL's audio and timers call these from its own JavaScript. Read from a file: the names
    # start with a dollar sign, which a shell would expand.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_web_pkg}/library-functions.txt"
    "-sEXPORTED_RUNTIME_METHODS=[FS,addRunDependency,removeRunDependency]")
  # The packed files are read at link time: a changed asset relinks the page.
  # So are the files tools/web_page.py adds after the link: a change to any relinks the page.
  file(GLOB page_files CONFIGURE_DEPENDS "${src}/assets/icons/*.png" "${src}/assets/privacy/*.html")
  set_property(TARGET ridgeline_web APPEND PROPERTY LINK_DEPENDS
               "${src}/web/shell.html" "${src}/web/pre.js" "${src}/web/library.js"
               "${src}/web/sw.js" "${src}/tools/web_page.py" "${packed_dir}/.packed" ${cut_fonts}
               ${page_files})

  # The rest of the page after each link (tools/web_page.py): content-named copies of
  # index.js, index.wasm and index.data, the icons, the privacy pages, the web app manifest and
  # the service worker with its version, the ride server's address, and each file gzipped
  # beside it for a server that sends it compressed (scripts/web-serve.sh does).
  # emcc's own page is kept in the build folder (emcc-index.html), for the tests to make a
  # second version of the page from.
  set(server_args)
  if(RIDGELINE_WEB_SERVER)
    set(server_args --server "${RIDGELINE_WEB_SERVER}")
  endif()
  add_custom_command(TARGET ridgeline_web POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy "${RIDGELINE_WEB_OUTPUT_DIR}/index.html" "${CMAKE_BINARY_DIR}/emcc-index.html"
    COMMAND "${Python3_EXECUTABLE}" "${src}/tools/web_page.py" "${RIDGELINE_WEB_OUTPUT_DIR}" "${src}"
            ${server_args}
    VERBATIM)
endfunction()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
cmake_language(DEFER CALL ridgeline_web_program)
