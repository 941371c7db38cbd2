# The Windows build: OrvantaSetup.exe over the real API, and the Windows tests.
#
# The program carries no C++ run time: no exceptions, no run-time type
# information, no unwind tables; errors are results, and the global operator
# new of platform/win32/Win32Allocation.cpp reports a failed allocation. The
# test programs, which link the same libraries, keep the run time.
if(MSVC)
    set(WARNINGS /W4 /WX)
    set(PROGRAM_OPTIONS /O1 /Gy /GR- /EHs-c- /D_HAS_EXCEPTIONS=0)
    set(PROGRAM_LINK_OPTIONS /OPT:REF /OPT:ICF /MANIFEST:NO /TSAWARE)  # the manifest comes with the resources
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded")
else()
    set(WARNINGS -Wall -Wextra -Werror)
    set(PROGRAM_OPTIONS -Os -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti
                        -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics)
    # --tsaware: on a Remote Desktop Session Host the system folders are the
    # machine's, not a user's private copy (where no uninst.exe is).
    set(PROGRAM_LINK_OPTIONS -static -static-libgcc -s -Wl,--gc-sections -Wl,--tsaware
                             -Wl,-T,${PROJECT_SOURCE_DIR}/cmake/discard-unwind-tables.ld)
    option(ORVANTA_LTO "Link-time optimization of the program (GCC)" ON)
    if(ORVANTA_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Fat objects: the test programs link these libraries without LTO.
        list(APPEND PROGRAM_OPTIONS -flto -ffat-lto-objects)
        list(APPEND PROGRAM_LINK_OPTIONS -flto -Os)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Constant texts and tables aligned as the ABI asks, not padded to 32
        # bytes each for vector loads that the launcher never makes.
        list(APPEND PROGRAM_OPTIONS -malign-data=abi)
    endif()
endif()

add_library(platform_win32 STATIC
    platform/win32/Win32Platform.cpp
    platform/win32/Win32Processes.cpp
    platform/win32/Win32Files.cpp
    platform/win32/Win32CommandLine.cpp
    platform/win32/Win32Display.cpp
    platform/win32/Win32Registry.cpp
    platform/win32/Win32IniFile.cpp
    platform/win32/Win32Runtime.cpp
    platform/win32/Win32RunLog.cpp
    # Portable, over the seam's files: the host tests build it against the double.
    platform/RunLogFiles.cpp
    platform/win32/Win32Shell.cpp
    platform/win32/Win32Security.cpp
    platform/win32/Win32Job.cpp
)
target_link_libraries(platform_win32 PUBLIC platform_portable user32 gdi32 advapi32 kernel32)
target_compile_definitions(platform_win32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

add_executable(OrvantaSetup WIN32
    platform/win32/WinMain.cpp
    platform/win32/Win32Allocation.cpp
    res/OrvantaSetup.rc
)
target_link_libraries(OrvantaSetup PRIVATE product platform_win32)
target_link_options(OrvantaSetup PRIVATE ${PROGRAM_LINK_OPTIONS})
if(NOT MSVC)
    # The program starts at its own entry point, without the C run time's
    # start-up objects (platform/win32/WinMain.cpp says what that leaves out),
    # and names the libraries it links: libgcc's helpers (the stack probe) and
    # the system's msvcrt.dll for memory and the string functions. The link
    # names malloc before the link-time optimization runs, so that msvcrt.dll's
    # import table is taken in before the optimized code asks for it: without,
    # this linker crashes. The benchmark links the launcher once more with these.
    set(LAUNCHER_ENTRY_LINK_OPTIONS -nostdlib -Wl,-e,_OrvantaStart -Wl,-u,_malloc)
    set(LAUNCHER_ENTRY_LIBRARIES platform_portable gcc msvcrt)
    target_link_options(OrvantaSetup PRIVATE ${LAUNCHER_ENTRY_LINK_OPTIONS})
    target_link_libraries(OrvantaSetup PRIVATE ${LAUNCHER_ENTRY_LIBRARIES})
endif()
# The resource compiler reads the icon and the manifest itself, out of the
# build's sight: named here, a change to either rebuilds the resources.
set_source_files_properties(res/OrvantaSetup.rc PROPERTIES OBJECT_DEPENDS
    "${PROJECT_SOURCE_DIR}/res/OrvantaSetup.ico;${PROJECT_SOURCE_DIR}/res/OrvantaSetup.manifest")

foreach(target platform_portable product platform_win32 OrvantaSetup)
    target_compile_options(${target} PRIVATE ${WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:${PROGRAM_OPTIONS}>)
endforeach()

# The Windows tests run under Wine on the build machine.
if(CMAKE_CROSSCOMPILING AND EXISTS ${PROJECT_SOURCE_DIR}/tests/win/CMakeLists.txt)
    add_subdirectory(tests/win)
endif()

# The driver of scripts/demo, which runs the launcher under Wine too.
if(CMAKE_CROSSCOMPILING AND NOT MSVC)
    add_subdirectory(demo)
endif()

# The benchmark's programs (scripts/bench), built only when asked for.
if(CMAKE_CROSSCOMPILING AND EXISTS ${PROJECT_SOURCE_DIR}/bench/CMakeLists.txt)
    add_subdirectory(bench EXCLUDE_FROM_ALL)
endif()
