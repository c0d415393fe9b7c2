# What the Windows build takes from the build machine instead of pkg-config: header-only
# libraries through a folder that holds only them (the machine's /usr/include would hide the
# mingw C headers), and GoogleTest built from its Debian sources with the cross compiler (it names its targets
# GTest::gtest_main and GTest::gmock itself).
set(OV_HOST_HEADERS "${PROJECT_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${OV_HOST_HEADERS}")
file(CREATE_LINK /usr/include/nlohmann "${OV_HOST_HEADERS}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${OV_HOST_HEADERS}")

# cpp-httplib (plain HTTP; the tests' loopback servers) on Winsock.
file(MAKE_DIRECTORY "${OV_HOST_HEADERS}/httplib")
file(CREATE_LINK /usr/include/httplib.h "${OV_HOST_HEADERS}/httplib/httplib.h" SYMBOLIC)
add_library(ov_httplib INTERFACE)
target_include_directories(ov_httplib SYSTEM INTERFACE "${OV_HOST_HEADERS}/httplib")
target_link_libraries(ov_httplib INTERFACE ws2_32 crypt32)

if(OV_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()
