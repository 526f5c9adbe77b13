# Run by CPack after it has installed the files into its staging folder: a Debian package
# carries its manual pages gzipped (gzip -9n, without a name or a time in the header), while
# `cmake --install` leaves them plain, as man reads both.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(page ${pages})
    execute_process(COMMAND "${GZIP_PROGRAM}" -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot compress ${page}")
    endif()
endforeach()
