# The layers as their includes keep them (CONTRIBUTING.md). Run as a test:
#   cmake -DSRC=<source dir>/src -P check_layering.cmake
# base stands on nothing of the launcher; platform on base; core on both; the
# transports in ui/host on those and core's file and JSON helpers, never on a
# bound call; only ui/page_events.cpp writes the page's event handlers.
set(rules
  "base|^base/"
  "platform|^(base|platform)/"
  "core|^(base|platform|core)/"
  "ui/host|^(base/|platform/|core/fs\\.h$|core/json\\.h$|ui/host/)")
set(failures "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(SUBLIST parts 1 -1 allowed)
  string(JOIN "|" allowed ${allowed})
  file(GLOB_RECURSE files ${SRC}/${layer}/*.h ${SRC}/${layer}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "${allowed}")
        file(RELATIVE_PATH rel ${SRC} ${f})
        string(APPEND failures "  ${rel} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# The page's handlers are called from one file.
file(GLOB_RECURSE sources ${SRC}/*.h ${SRC}/*.cpp)
foreach(f ${sources})
  if(f MATCHES "/ui/page_events\\.cpp$")
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "window\\.on")
  if(hits)
    file(RELATIVE_PATH rel ${SRC} ${f})
    string(APPEND failures "  ${rel} writes window.on… (only ui/page_events.cpp may)\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Layering broken:\n${failures}")
endif()
message(STATUS "layering: every include stays in its layer")
