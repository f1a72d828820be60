# Release builds (the packages' too) take Debian's hardening flags from dpkg-buildflags, with
# hardening=+all: stack protector, _FORTIFY_SOURCE, format checks, full RELRO. The optimisation
# level and debug information stay the build type's, and nothing here touches floating point: the
# race rules keep their bit-exact results (their own flags are in src/rules).
option(TAVRO_HARDEN "Release builds: Debian's hardening flags (dpkg-buildflags)" ON)
find_program(TAVRO_DPKG_BUILDFLAGS dpkg-buildflags)
string(TOUPPER "${CMAKE_BUILD_TYPE}" _type)
if(TAVRO_HARDEN AND NOT TAVRO_SANITIZE AND NOT EMSCRIPTEN
   AND _type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  if(NOT TAVRO_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags is missing: the release build is not hardened")
  else()
    foreach(kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${TAVRO_DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # The build type chooses these; the file prefix map is for Debian's own build folders.
      list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
      set(TAVRO_HARDENING_${kind} ${flags})
    endforeach()
    add_compile_options(${TAVRO_HARDENING_CPPFLAGS}
                        "$<$<COMPILE_LANGUAGE:CXX>:${TAVRO_HARDENING_CXXFLAGS}>"
                        "$<$<COMPILE_LANGUAGE:C>:${TAVRO_HARDENING_CFLAGS}>")
    add_link_options(${TAVRO_HARDENING_LDFLAGS})
    list(JOIN TAVRO_HARDENING_CPPFLAGS " " _cpp)
    list(JOIN TAVRO_HARDENING_CXXFLAGS " " _cxx)
    list(JOIN TAVRO_HARDENING_LDFLAGS " " _ld)
    message(STATUS "Hardened with ${_cpp} ${_cxx} ${_ld}")
  endif()
endif()
