# Cross build of the 32-bit launcher with clang, over the MinGW-w64 headers,
# import libraries and run time, linked by GNU ld: a second compiler's
# warnings on the very same code, and the same kind of exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-ar)
set(CMAKE_RANLIB ${MINGW_TRIPLE}-ranlib)
# As sysroot, so that clang searches the MinGW-w64 headers and never the
# build machine's own /usr/include.
set(CMAKE_SYSROOT /usr/${MINGW_TRIPLE})

# clang does not recognise Debian's "12-posix" as a GCC version, so it finds
# neither libstdc++'s headers nor libgcc: take them from the MinGW-w64 GCC
# itself. Only the posix flavour is installed (scripts/install-deps).
execute_process(COMMAND ${MINGW_TRIPLE}-gcc-posix -print-libgcc-file-name
                OUTPUT_VARIABLE MINGW_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE MINGW_GCC_RESULT)
if(NOT MINGW_GCC_RESULT EQUAL 0 OR NOT EXISTS "${MINGW_LIBGCC}")
    message(FATAL_ERROR "${MINGW_TRIPLE}-gcc-posix is needed for its libstdc++ headers and libgcc")
endif()
get_filename_component(MINGW_GCC_DIR "${MINGW_LIBGCC}" DIRECTORY)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${MINGW_GCC_DIR}/include/c++ ${MINGW_GCC_DIR}/include/c++/${MINGW_TRIPLE} ${MINGW_GCC_DIR}/include/c++/backward)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# GNU ld, as with GCC: the same linker script and import libraries. The posix
# flavour's libstdc++ and libgcc_eh call winpthreads, which GCC links by
# itself and clang only when told (-pthread); a program that needs neither,
# such as the launcher, takes nothing from it.
find_program(MINGW_LD ${MINGW_TRIPLE}-ld REQUIRED)
set(CMAKE_EXE_LINKER_FLAGS_INIT "--ld-path=${MINGW_LD} -L${MINGW_GCC_DIR} -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "--ld-path=${MINGW_LD} -L${MINGW_GCC_DIR} -pthread")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/win/wine-run)
