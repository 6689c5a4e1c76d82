# Fails when PROGRAM needs a Qt library beyond Qt Core and Qt Test: a test of
# pure functions starts without the toolkit's graphics.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries ERROR_VARIABLE errors
                RESULT_VARIABLE status)
# A listing without the C library and Qt Core is no listing at all: the check saw nothing.
if(NOT status EQUAL 0 OR NOT libraries MATCHES "libc\\.so" OR NOT libraries MATCHES "libQt6Core")
    message(FATAL_ERROR "ldd ${PROGRAM} gave no list of libraries (${status}): ${errors}")
endif()
string(REGEX MATCHALL "libQt6[A-Za-z]*" qt "${libraries}")
list(REMOVE_DUPLICATES qt)
list(REMOVE_ITEM qt libQt6Core libQt6Test)
if(qt)
    message(FATAL_ERROR "${PROGRAM} needs ${qt}:\n${libraries}")
endif()
