# ov_platform_sources(var folder): the .cpp files of `folder` this system builds. A system's own
# files live in the folder's posix/ (the Linux side: POSIX and the libraries found there) or
# windows/ subfolder. In the folder itself, a file named *_windows.cpp or *_winhttp.cpp (or
# *_windows_test.cpp) is Windows' own; *_posix, *_curl, *_glib, *_icu and *_sodium are the Linux
# side's (their libraries are Linux-only here); every other file is portable.
function(ov_platform_sources var folder)
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_(posix|curl|glib|icu|sodium)(_test)?\\.cpp$")
        file(GLOB own CONFIGURE_DEPENDS "${folder}/windows/*.cpp")
    else()
        list(FILTER sources EXCLUDE REGEX "_(windows|winhttp)(_test)?\\.cpp$")
        file(GLOB own CONFIGURE_DEPENDS "${folder}/posix/*.cpp")
    endif()
    set(${var} ${sources} ${own} PARENT_SCOPE)
endfunction()
