# Writes the page as a C++ raw string constant: -DINPUT=page.html -DOUTPUT=file.cpp
file(READ ${INPUT} PAGE)
string(FIND "${PAGE}" ")JEVPAGE\"" CLASH)
if(NOT CLASH EQUAL -1)
  message(FATAL_ERROR "the page contains the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.new "// Generated from src/ui/page/index.html; do not edit.\n#include \"ui/page.h\"\n\nnamespace jev {\nconst char* const htmlContent = R\"JEVPAGE(${PAGE})JEVPAGE\";\n}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
