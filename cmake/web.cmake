# The browser build, configured with tools/web/toolchain.cmake: the rules with the balance
# simulator (run under node) and the engine with its demonstration page. The relay client and the
# server speak through Asio, which has no place in a page: they stay out.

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
                 -sMINIFY_HTML=0)

tavro_add_subdirs(src/rules src/engine tools/common tools/sim tools/engine-demo)

# tavro-sim prints to the terminal under node, reading nothing from the page.
target_link_options(tavro-sim PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1)

# engine-demo: a page with its fonts and pictures packed beside it.
set_target_properties(engine-demo PROPERTIES SUFFIX ".html")
target_link_options(engine-demo PRIVATE -sENVIRONMENT=web
                    # What a program reads at run time; the drawings' sources stay out.
                    "--preload-file=${PROJECT_SOURCE_DIR}/assets@/assets"
                    "--exclude-file=${PROJECT_SOURCE_DIR}/assets/src"
                    "--shell-file=${PROJECT_SOURCE_DIR}/tools/web/shell.html")
set_property(TARGET engine-demo APPEND PROPERTY LINK_DEPENDS
                                                ${PROJECT_SOURCE_DIR}/tools/web/shell.html)
