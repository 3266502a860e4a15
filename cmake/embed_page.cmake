# Joins the page's sources into the one page, fills its version, and writes it as
# a C++ raw string constant and as a plain HTML file for the page tests:
#   -DINPUT=shell.html -DOUTPUT=file.cpp -DOUTPUT_HTML=page.html -DVERSION=x.y.z
# A line "@include styles/x.css@" or "@include scripts/x.js@" of the shell is
# replaced by that file (relative to the shell's folder), in place.
cmake_minimum_required(VERSION 3.20)
file(READ ${INPUT} PAGE)
get_filename_component(PAGE_DIR ${INPUT} DIRECTORY)
while(TRUE)
  string(REGEX MATCH "@include ([^@\n]+)@\n" LINE "${PAGE}")
  if(LINE STREQUAL "")
    break()
  endif()
  set(PART_FILE ${PAGE_DIR}/${CMAKE_MATCH_1})
  if(NOT EXISTS ${PART_FILE})
    message(FATAL_ERROR "the page includes ${CMAKE_MATCH_1}, which does not exist")
  endif()
  file(READ ${PART_FILE} PART)
  string(REPLACE "${LINE}" "${PART}" PAGE "${PAGE}")
endwhile()
string(REPLACE "@JEV_VERSION@" "${VERSION}" PAGE "${PAGE}")
string(FIND "${PAGE}" ")JEVPAGE\"" CLASH)
if(NOT CLASH EQUAL -1)
  message(FATAL_ERROR "the page contains the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.new "// Generated from src/ui/page/ (shell.html and what it includes); do not edit.\n#include \"ui/page.h\"\n\nnamespace jev {\nconst char* const htmlContent = R\"JEVPAGE(${PAGE})JEVPAGE\";\n}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(WRITE ${OUTPUT_HTML}.new "${PAGE}")
file(COPY_FILE ${OUTPUT_HTML}.new ${OUTPUT_HTML} ONLY_IF_DIFFERENT)
