# Small helpers shared by every folder of the build.

include(GoogleTest)

# tavro_add_subdirs(dir...): adds each folder that has a CMakeLists.txt.
function(tavro_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# tavro_add_child_dirs(): adds every direct child folder of the current one that has a CMakeLists.txt.
function(tavro_add_child_dirs)
  # CONFIGURE_DEPENDS: a folder that appears after a merge joins the next incremental build.
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# The tiers a test belongs to, as ctest labels (`ctest -L quick`):
#   quick        in-process, a second or less a case: the tier to run while working
#   integration  starts programs or servers of its own (the relay, the game, Redis, PostgreSQL,
#                HAProxy, a compiler) or waits on real sockets for seconds
#   browser      the browser build in a headless browser
#   soak         whole online races of two game copies over faulty links: minutes
set(TAVRO_TIERS quick integration browser soak)

# tavro_tier(TIER test...): labels tests registered with add_test.
function(tavro_tier tier)
  if(NOT tier IN_LIST TAVRO_TIERS)
    message(FATAL_ERROR "unknown test tier ${tier}: one of ${TAVRO_TIERS}")
  endif()
  set_tests_properties(${ARGN} PROPERTIES LABELS ${tier})
endfunction()

# tavro_test(name SOURCES a.cpp ... LIBS lib ... [TIER tier] [TIMEOUT seconds] [SERIAL]
# [PROCESSORS n]): a GoogleTest binary whose cases are registered one by one with ctest, labelled
# with their tier (quick unless told). Every case runs headless: no display, no sound card. SERIAL
# cases run alone, for the heavy ones that would slow timed tests down.
function(tavro_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;PROCESSORS;TIER" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIER)
    set(T_TIER quick)
  endif()
  if(NOT T_TIER IN_LIST TAVRO_TIERS)
    message(FATAL_ERROR "${name}: unknown test tier ${T_TIER}: one of ${TAVRO_TIERS}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # A case that runs programs of its own (two game copies) counts for that many jobs of ctest -j.
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE TAVRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             TAVRO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} PROCESSORS ${T_PROCESSORS}
               RUN_SERIAL ${T_SERIAL} LABELS ${T_TIER}
               ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# tavro_bench(name SOURCES a.cpp ... LIBS lib ...): a Google Benchmark binary (built, never run by ctest).
function(tavro_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# tavro_version: the header every program's `--version` reads (from the project's VERSION, the same
# string the engine reports to the menu).
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/tavro_version.h
               @ONLY)
add_library(tavro_version INTERFACE)
target_include_directories(tavro_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
