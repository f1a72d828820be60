# The browser build's toolchain: Debian's emscripten, with the libraries that tools/web/libs.sh
# built into the cache as the only place where find_package and pkg-config look.
#   -DCMAKE_TOOLCHAIN_FILE=tools/web/toolchain.cmake -DTAVRO_WEB_PREFIXES="prefix;prefix;..."

set(TAVRO_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Where Debian's emscripten lives")
set(TAVRO_WEB_PREFIXES "" CACHE STRING "Install prefixes of the wasm libraries")
# The checks CMake compiles on its own see the same libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVRO_WEB_PREFIXES TAVRO_EMSCRIPTEN_ROOT)

# node 20's built-in fetch breaks emscripten's loader under node; ctest runs wasm programs this way.
find_program(TAVRO_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TAVRO_NODE};--no-experimental-fetch" CACHE FILEPATH
    "Runs a wasm program under node")

include("${TAVRO_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

list(PREPEND CMAKE_FIND_ROOT_PATH ${TAVRO_WEB_PREFIXES})
set(_pc "")
foreach(_p IN LISTS TAVRO_WEB_PREFIXES)
  list(APPEND _pc "${_p}/lib/pkgconfig" "${_p}/share/pkgconfig")
endforeach()
# Never the machine's own .pc files: those describe x86 libraries.
string(REPLACE ";" ":" _pc "${_pc}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pc}")
set(ENV{PKG_CONFIG_PATH} "")
