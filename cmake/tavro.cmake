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

# tavro_test(name SOURCES a.cpp ... LIBS lib ... [TIMEOUT seconds] [SERIAL] [PROCESSORS n]): a
# GoogleTest binary whose cases are registered one by one with ctest. Every case runs headless: no
# display, no sound card. SERIAL cases run alone, for the heavy ones that would slow timed tests
# down.
function(tavro_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;PROCESSORS" "SOURCES;LIBS" ${ARGN})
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
               RUN_SERIAL ${T_SERIAL}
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
