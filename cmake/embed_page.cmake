# Fills the page's version and writes it as a C++ raw string constant and as a
# plain HTML file for the page tests:
#   -DINPUT=page.html -DOUTPUT=file.cpp -DOUTPUT_HTML=page.html -DVERSION=x.y.z
file(READ ${INPUT} PAGE)
string(REPLACE "@JEV_VERSION@" "${VERSION}" PAGE "${PAGE}")
string(FIND "${PAGE}" ")JEVPAGE\"" CLASH)
if(NOT CLASH EQUAL -1)
  message(FATAL_ERROR "the page contains the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.new "// Generated from src/ui/page/index.html; do not edit.\n#include \"ui/page.h\"\n\nnamespace jev {\nconst char* const htmlContent = R\"JEVPAGE(${PAGE})JEVPAGE\";\n}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(WRITE ${OUTPUT_HTML}.new "${PAGE}")
file(COPY_FILE ${OUTPUT_HTML}.new ${OUTPUT_HTML} ONLY_IF_DIFFERENT)
