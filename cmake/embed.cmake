# Embeds a file into the program as a byte array, so nothing is read from disk at run time.
#   ov_embed(TARGET target FILE path SYMBOL name)
# defines `extern const unsigned char name[]; extern const std::size_t name_size;`
# (the array carries a trailing NUL that name_size does not count).
function(ov_embed)
    cmake_parse_arguments(E "" "TARGET;FILE;SYMBOL" "" ${ARGN})
    get_filename_component(abs "${E_FILE}" ABSOLUTE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${E_SYMBOL}.cpp")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYMBOL=${E_SYMBOL}
                -P "${OV_CMAKE_DIR}/embed_file.cmake"
        DEPENDS "${abs}" "${OV_CMAKE_DIR}/embed_file.cmake"
        COMMENT "Embedding ${E_FILE}"
        VERBATIM)
    target_sources(${E_TARGET} PRIVATE "${out}")
endfunction()
