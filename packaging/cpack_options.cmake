# Read by cpack for each package format before it installs the project into its staging folder.
# Debian Policy keeps games in /usr/games; a plain `cmake --install` puts the game in bin.
# TAVRO_PACKAGING: what a package must hold is required (the relay's browser build).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{TAVRO_GAME_BINDIR} games)
  set(ENV{TAVRO_PACKAGING} 1)
endif()
