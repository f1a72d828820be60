# Fails when a source file includes a header of a layer above its own.
#   cmake -DROOT=<source tree> -P cmake/check_layers.cmake
#
# Every `#include "layer/..."` line of src/ and server/ is checked against the table below; a
# header of the file's own folder (`#include "name.h"`) is always allowed. ARCHITECTURE.md
# explains the layers; change the two together.

# Which layers each layer may include, besides itself.
set(ALLOWED_rules "")
set(ALLOWED_engine "")
set(ALLOWED_protocol "")
set(ALLOWED_look "engine;rules")
set(ALLOWED_services "protocol;rules;engine")
set(ALLOWED_game "services;protocol;look;rules;engine")
set(ALLOWED_ui "game;services;protocol;look;rules;engine")
set(ALLOWED_dev "ui;game;services;protocol;look;rules;engine")
set(ALLOWED_app "dev;ui;game;services;protocol;look;rules;engine")
# The relay server shares nothing with the game but the message records and the race rules,
# which it runs to replay a reported race.
set(ALLOWED_server "protocol;rules")

# Files still waiting for a change that takes their upward include out: "file|layer" pairs.
set(KNOWN_EXCEPTIONS "")

if(NOT ROOT)
  message(FATAL_ERROR "check_layers: pass -DROOT=<source tree>")
endif()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/server/*.h ${ROOT}/server/*.cpp)
list(SORT files)
set(faults 0)
set(used_exceptions "")
foreach(f IN LISTS files)
  if(f MATCHES "^src/([a-z_]+)/")
    set(layer ${CMAKE_MATCH_1})
  elseif(f MATCHES "^server/")
    set(layer server)
  endif()
  if(NOT DEFINED ALLOWED_${layer})
    message(SEND_ERROR "${f}: folder '${layer}' is in no layer; add it to cmake/check_layers.cmake")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
    if(target STREQUAL layer)
      continue()
    endif()
    list(FIND ALLOWED_${layer} ${target} ok)
    if(ok GREATER -1)
      continue()
    endif()
    list(FIND KNOWN_EXCEPTIONS "${f}|${target}" known)
    if(known GREATER -1)
      list(APPEND used_exceptions "${f}|${target}")
      continue()
    endif()
    string(STRIP "${line}" line)
    message(SEND_ERROR "${f}: layer '${layer}' may not include '${target}' (${line})")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()

# An exception whose include is gone is stale: drop it from the list.
foreach(e IN LISTS KNOWN_EXCEPTIONS)
  list(FIND used_exceptions "${e}" seen)
  if(seen EQUAL -1)
    message(SEND_ERROR "known exception '${e}' no longer happens: remove it from the list")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

list(LENGTH files n)
if(faults GREATER 0)
  message(FATAL_ERROR "check_layers: ${faults} upward include(s) in ${n} files")
endif()
message(STATUS "check_layers: ${n} files, every include runs downwards")
