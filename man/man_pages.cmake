# Every program the package installs has a manual page in English (the default) and in
# Russian, one scdoc source per language: man/en/PROGRAM.1.scd and man/ru/PROGRAM.1.scd.
# A program's CMakeLists calls otbor_man_page(PROGRAM) beside its install(TARGETS), so a
# page is built and installed exactly when its program is.
find_program(OTBOR_SCDOC scdoc REQUIRED)

function(otbor_man_page program)
    set(pages)
    foreach(language en ru)
        if(language STREQUAL "en")
            set(destination ${CMAKE_INSTALL_MANDIR}/man1)
        else()
            set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
        endif()
        # The source names the version as @PROJECT_VERSION@.
        set(source ${CMAKE_BINARY_DIR}/man/${language}/${program}.1.scd)
        configure_file(${PROJECT_SOURCE_DIR}/man/${language}/${program}.1.scd ${source} @ONLY)
        # Debian wants manual pages compressed, and reproducibly so (no name or time in it).
        set(roff ${CMAKE_BINARY_DIR}/man/${language}/${program}.1)
        set(page ${roff}.gz)
        # The fallbacks come first, so that a terminal without Cyrillic shows every
        # page (the English ones quote the window's Russian texts) without a warning.
        set(fallbacks ${PROJECT_SOURCE_DIR}/man/ascii_fallbacks.roff)
        add_custom_command(OUTPUT ${page}
            COMMAND ${OTBOR_SCDOC} < ${source} > ${roff}.scdoc
            COMMAND cat ${fallbacks} ${roff}.scdoc > ${roff}
            COMMAND ${CMAKE_COMMAND} -E rm ${roff}.scdoc
            COMMAND gzip -9 -n -f ${roff}
            DEPENDS ${source} ${fallbacks})
        install(FILES ${page} DESTINATION ${destination})
        list(APPEND pages ${page})
    endforeach()
    add_custom_target(${program}_man_pages ALL DEPENDS ${pages})
endfunction()
