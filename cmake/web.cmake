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

# A page with its fonts and pictures packed beside it.
function(tavro_web_page target shell)
  set_target_properties(${target} PROPERTIES SUFFIX ".html")
  target_link_options(${target} PRIVATE -sENVIRONMENT=web
                      # What a program reads at run time; the drawings' sources stay out.
                      "--preload-file=${PROJECT_SOURCE_DIR}/assets@/assets"
                      "--exclude-file=${PROJECT_SOURCE_DIR}/assets/src"
                      "--shell-file=${PROJECT_SOURCE_DIR}/tools/web/${shell}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                                                ${PROJECT_SOURCE_DIR}/tools/web/${shell})
endfunction()
tavro_web_page(engine-demo shell.html)

# The game: its settings live in the browser's storage (IDBFS), loaded before main runs.
tavro_web_page(zuzida-tavro game.html)
target_link_options(zuzida-tavro PRIVATE -lidbfs.js
                    "--pre-js=${PROJECT_SOURCE_DIR}/tools/web/game_pre.js")
set_property(TARGET zuzida-tavro APPEND PROPERTY LINK_DEPENDS
                                                 ${PROJECT_SOURCE_DIR}/tools/web/game_pre.js)

# Beside the page: the name a browser asks for first, the home-screen manifest and icon, and a
# gzip copy of each large file, which the relay sends to browsers that take it.
set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_custom_command(OUTPUT ${_bin}/index.html ${_bin}/zuzida-tavro.wasm.gz
                   COMMAND ${CMAKE_COMMAND} -E copy zuzida-tavro.html index.html
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tools/web/manifest.webmanifest
                           ${PROJECT_SOURCE_DIR}/tools/web/icon.svg .
                   COMMAND gzip -9 -k -f -n zuzida-tavro.wasm zuzida-tavro.data zuzida-tavro.js
                   DEPENDS zuzida-tavro ${PROJECT_SOURCE_DIR}/tools/web/manifest.webmanifest
                           ${PROJECT_SOURCE_DIR}/tools/web/icon.svg
                   WORKING_DIRECTORY ${_bin}
                   VERBATIM)
add_custom_target(web-page ALL DEPENDS ${_bin}/index.html ${_bin}/zuzida-tavro.wasm.gz)
