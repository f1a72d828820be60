# Run by `cmake --install` (and by cpack) for the relay: its systemd unit, its defaults file and
# the browser build it serves, all placed for the prefix of this install, not the one the build
# was configured with (a package is made for /usr from a tree configured for /usr/local).
# Expects TAVRO_PACKAGING_DIR (this folder), TAVRO_GEN_DIR (a folder to write into) and
# TAVRO_WEB_BUILD (the browser build's bin folder, which may not exist).

set(prefix "${CMAKE_INSTALL_PREFIX}")
# Configuration lives in /etc for a system install, inside the prefix otherwise (GNU's rule).
if(prefix STREQUAL "/usr")
  set(etc /etc)
else()
  set(etc "${prefix}/etc")
endif()
set(TAVRO_RELAY_PROGRAM "${prefix}/bin/tavro-relay")
set(TAVRO_DEFAULTS_FILE "${etc}/default/tavro-relay")
set(web_dir "${prefix}/share/tavro-relay/web")

# The page and what it loads (with the compressed copies the relay sends to browsers that take
# them), as the build lists them in page-files.txt; the developer pages of the browser build stay
# out.
set(web_files)
if(EXISTS "${TAVRO_WEB_BUILD}/page-files.txt")
  file(STRINGS "${TAVRO_WEB_BUILD}/page-files.txt" page)
  foreach(f IN LISTS page)
    list(APPEND web_files "${TAVRO_WEB_BUILD}/${f}")
  endforeach()
endif()
if(EXISTS "${TAVRO_WEB_BUILD}/index.html" AND NOT web_files)
  message(FATAL_ERROR "the browser build in ${TAVRO_WEB_BUILD} lists no files: bash tools/web/build.sh")
endif()
if(EXISTS "${TAVRO_WEB_BUILD}/index.html")
  foreach(f IN LISTS web_files)
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "the browser build in ${TAVRO_WEB_BUILD} lacks ${f}: bash tools/web/build.sh")
    endif()
  endforeach()
  file(INSTALL DESTINATION "${web_dir}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
       WORLD_READ FILES ${web_files})
  set(TAVRO_WEB_SETTING "Environment=TAVRO_RELAY_WEB=${web_dir}")
elseif(DEFINED ENV{TAVRO_PACKAGING})
  message(FATAL_ERROR "no browser build in ${TAVRO_WEB_BUILD} for the relay package to serve: "
                      "bash tools/web/build.sh first (tools/dev.sh package does)")
else()
  set(TAVRO_WEB_SETTING "# No browser build was installed beside the relay, so it serves no page.")
endif()

configure_file("${TAVRO_PACKAGING_DIR}/tavro-relay.service.in" "${TAVRO_GEN_DIR}/tavro-relay.service"
               @ONLY)
file(INSTALL DESTINATION "${prefix}/lib/systemd/system" TYPE FILE FILES
     "${TAVRO_GEN_DIR}/tavro-relay.service")
file(INSTALL DESTINATION "${etc}/default" TYPE FILE RENAME tavro-relay FILES
     "${TAVRO_PACKAGING_DIR}/tavro-relay.default")
