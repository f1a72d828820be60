# The browser build, configured with tools/web/toolchain.cmake: the game as a page, the rules with
# the balance simulator (run under node) and the engine with its demonstration page. The relay
# client speaks through the browser's WebSocket; the server stays out.

# SDL2_image built static names its target SDL2_image::SDL2_image-static; the project links the
# usual name everywhere, so it is made once here, for every folder.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
if(NOT TARGET SDL2_image::SDL2_image)
  add_library(SDL2_image::SDL2_image ALIAS SDL2_image::SDL2_image-static)
endif()
# Its headers are included as <SDL2/SDL_image.h>, as from Debian's package.
cmake_path(GET SDL2_image_DIR PARENT_PATH _lib)
cmake_path(GET _lib PARENT_PATH _lib)
cmake_path(GET _lib PARENT_PATH _prefix)
set_property(TARGET SDL2_image::SDL2_image-static APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                                                                  "${_prefix}/include")

# -O2 rather than -O3: every byte is downloaded by a phone before the menu shows, and -O3's
# inlining makes the program larger for little speed. Not -Oz either, which took 0.02-0.03 MB off
# the compressed program but made the frames slower: libc++'s containers stay uninlined there, so
# a texture's pixel buffer was filled a byte at a time through a call each, a third of a second
# on a phone's processor. Nor binaryen's optimiser at -Oz at the link: 0.005 MB less, but the
# functions it merges into shared ones made a race's frames 10 to 18 % slower.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# Exceptions stay on (the JSON reader throws); memory grows with the fonts and textures.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1
                 # Debian's emscripten crashes in its HTML minifier.
                 -sMINIFY_HTML=0
                 # What SDL's sound needs from emscripten's JavaScript (see the file).
                 "--js-library=${PROJECT_SOURCE_DIR}/tools/web/sdl_audio_deps.js"
                 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=tavro_sdl_audio_deps)

tavro_add_subdirs(src/rules src/protocol src/engine src/look src/services src/game src/ui src/dev src/app
                  tools/common tools/sim tools/engine-demo)

# tavro-sim prints to the terminal under node, reading nothing from the page.
target_link_options(tavro-sim PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1)

# A page: the program's .js and .wasm (no page of emscripten's own), laid out with its files by
# tools/web/stage.py: hashed names, compressed copies, the page from its template with the loader.
function(tavro_web_page target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  # The loader writes the packed files into the file system before main runs.
  target_link_options(${target} PRIVATE -sENVIRONMENT=web -sFORCE_FILESYSTEM=1)
endfunction()
tavro_web_page(engine-demo)

# The game: its settings live in the browser's storage (IDBFS), loaded before main runs.
tavro_web_page(zuzida-tavro)
target_link_options(zuzida-tavro PRIVATE -lidbfs.js
                    "--pre-js=${PROJECT_SOURCE_DIR}/tools/web/game_pre.js")
set_property(TARGET zuzida-tavro APPEND PROPERTY LINK_DEPENDS
                                                 ${PROJECT_SOURCE_DIR}/tools/web/game_pre.js)

# Beside each program: its page (index.html is the game's), its packed files, the gzip and brotli
# copies the relay sends, and for the game the service worker, manifest and icons.
# Debian's own Python, beside which Debian's fontTools is installed (another python3 may come
# first on the PATH).
find_program(TAVRO_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(GLOB _stage_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/web/*.html
     ${PROJECT_SOURCE_DIR}/tools/web/*.js ${PROJECT_SOURCE_DIR}/tools/web/stage.py
     ${PROJECT_SOURCE_DIR}/tools/web/icon.svg ${PROJECT_SOURCE_DIR}/tools/web/manifest.webmanifest
     ${PROJECT_SOURCE_DIR}/assets/fonts/* ${PROJECT_SOURCE_DIR}/assets/ui/*
     ${PROJECT_SOURCE_DIR}/assets/sprites/* ${PROJECT_SOURCE_DIR}/assets/*.txt)
add_custom_command(OUTPUT ${_bin}/index.html
                   COMMAND ${TAVRO_PYTHON} ${PROJECT_SOURCE_DIR}/tools/web/stage.py game ${_bin}
                           ${PROJECT_SOURCE_DIR}
                   DEPENDS zuzida-tavro ${_stage_inputs}
                   VERBATIM)
add_custom_command(OUTPUT ${_bin}/engine-demo.html
                   COMMAND ${TAVRO_PYTHON} ${PROJECT_SOURCE_DIR}/tools/web/stage.py demo ${_bin}
                           ${PROJECT_SOURCE_DIR}
                   DEPENDS engine-demo ${_stage_inputs}
                   VERBATIM)
add_custom_target(web-page ALL DEPENDS ${_bin}/index.html ${_bin}/engine-demo.html)
