# cmake -DSOURCE=... -DOUTPUT=... -DASSEMBLER=gas|sdas|pasmo|z80asm
#       -DDESCRIPTION=... -P dialect.cmake
# Writes a routine's source for one assembler: the # before immediate values
# stays for sdas only, and the @ASSEMBLER@ line names the assembler.
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
# A # in a comment would be taken for an immediate's and dropped: keep the
# comments free of it.
if(text MATCHES ";[^\n]*#")
    message(FATAL_ERROR "${SOURCE}: a comment holds a #")
endif()
if(NOT ASSEMBLER STREQUAL "sdas")
    # A space before the line's comment keeps the comments in their column.
    string(REGEX REPLACE "#([^;\n]*);" "\\1 ;" text "${text}")
    string(REPLACE "#" "" text "${text}")
endif()
string(REPLACE "@ASSEMBLER@" "${DESCRIPTION}" text "${text}")
file(WRITE ${OUTPUT} "${text}")
