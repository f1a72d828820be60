# Read by cpack for each package format before it installs the project into its staging folder.
# Debian Policy keeps games in /usr/games; a plain `cmake --install` puts the game in bin.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{TAVRO_GAME_BINDIR} games)
endif()
