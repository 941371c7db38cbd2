# The host build: the portable code against the scripted double, with sanitizers.
set(SANITIZERS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_compile_options(-Wall -Wextra -Werror ${SANITIZERS})
add_link_options(${SANITIZERS})

find_package(GTest QUIET)
if(NOT GTest_FOUND)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
endif()

add_library(product STATIC ${PRODUCT_SOURCES})
target_include_directories(product PUBLIC ${PROJECT_SOURCE_DIR})

if(ORVANTA_FUZZ)
    add_subdirectory(tests/fuzz)
else()
    add_subdirectory(tests/unit)
endif()
