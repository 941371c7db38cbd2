# The Windows build: OrvantaSetup.exe over the real API, and the Windows tests.
if(MSVC)
    set(WARNINGS /W4 /WX)
    set(SIZE_OPTIONS /O1 /Gy)
    set(EXE_LINK_OPTIONS /OPT:REF /OPT:ICF /MANIFEST:NO)  # the manifest comes with the resources
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded")
else()
    set(WARNINGS -Wall -Wextra -Werror)
    set(SIZE_OPTIONS -Os -ffunction-sections -fdata-sections)
    set(EXE_LINK_OPTIONS -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections)
endif()

add_library(product STATIC ${PRODUCT_SOURCES})
target_include_directories(product PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(product PRIVATE ${WARNINGS} ${SIZE_OPTIONS})

add_library(platform_win32 STATIC
    platform/win32/Win32Platform.cpp
    platform/win32/Win32Registry.cpp
    platform/win32/Win32IniFile.cpp
    platform/win32/Win32Runtime.cpp
)
target_include_directories(platform_win32 PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(platform_win32 PRIVATE ${WARNINGS} ${SIZE_OPTIONS})
target_compile_definitions(platform_win32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

add_executable(OrvantaSetup WIN32 platform/win32/WinMain.cpp res/OrvantaSetup.rc)
# The product calls the seam and the seam uses the product's pure pieces.
target_link_libraries(product PUBLIC platform_win32)
target_link_libraries(platform_win32 PUBLIC product user32 advapi32 kernel32)
set_property(TARGET product platform_win32 APPEND PROPERTY LINK_INTERFACE_MULTIPLICITY 2)

target_link_libraries(OrvantaSetup PRIVATE platform_win32 product)
target_compile_options(OrvantaSetup PRIVATE ${WARNINGS} ${SIZE_OPTIONS})
target_link_options(OrvantaSetup PRIVATE ${EXE_LINK_OPTIONS})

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
