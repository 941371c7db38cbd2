# The built launcher against its size budget, run by CTest:
#   cmake -DEXECUTABLE=<file> -DBUDGET=<bytes> [-DREADME=<file>] -P check-size.cmake
# Without README: fails when the file is larger than the budget. With it: fails
# unless the README's sentence "about N KiB, within its budget of B bytes"
# names this budget and a size within 4 KiB of the file's, so that neither
# figure can go stale unseen.
if(NOT EXISTS "${EXECUTABLE}")
    message(FATAL_ERROR "no such file: ${EXECUTABLE}")
endif()
file(SIZE "${EXECUTABLE}" size)
math(EXPR size_kib "(${size} + 512) / 1024")

if(NOT README)
    if(size GREATER BUDGET)
        math(EXPR over "${size} - ${BUDGET}")
        message(FATAL_ERROR "${EXECUTABLE}: ${size} bytes, ${over} bytes over its budget of ${BUDGET}")
    endif()
    math(EXPR left "${BUDGET} - ${size}")
    message(STATUS "${EXECUTABLE}: ${size} bytes, ${left} bytes under its budget of ${BUDGET}")
    return()
endif()

file(READ "${README}" text)
string(REGEX MATCH "about[ \n]+([0-9]+)[ \n]+KiB,[ \n]+within[ \n]+its[ \n]+budget[ \n]+of[ \n]+([0-9,]+)[ \n]+bytes"
       sentence "${text}")
if(NOT sentence)
    message(FATAL_ERROR "${README}: no sentence \"about N KiB, within its budget of B bytes\"")
endif()
set(stated_kib "${CMAKE_MATCH_1}")
string(REPLACE "," "" stated_budget "${CMAKE_MATCH_2}")
if(NOT stated_budget EQUAL BUDGET)
    message(FATAL_ERROR "${README} gives the budget as ${CMAKE_MATCH_2} bytes; LAUNCHER_SIZE_BUDGET is ${BUDGET}")
endif()
math(EXPR difference "${stated_kib} * 1024 - ${size}")
if(difference LESS 0)
    math(EXPR difference "0 - ${difference}")
endif()
if(difference GREATER 4096)
    message(FATAL_ERROR "${README} says about ${stated_kib} KiB; the built file is ${size} bytes (about ${size_kib} KiB)")
endif()
message(STATUS "${README}: about ${stated_kib} KiB of ${BUDGET} bytes; the built file is ${size} bytes")
