# ov_platform_sources(var folder): the .cpp files of `folder` this system builds. A file named
# *_windows.cpp or *_winhttp.cpp (or *_windows_test.cpp) is Windows' own; *_posix, *_curl,
# *_glib, *_icu and *_sodium are the Linux side's (their libraries are Linux-only here); every
# other file is portable.
function(ov_platform_sources var folder)
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_(posix|curl|glib|icu|sodium)(_test)?\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_(windows|winhttp)(_test)?\\.cpp$")
    endif()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
