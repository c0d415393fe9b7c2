# Installing and packaging. Every build knows where the program and its desktop integration
# land (`cmake --install`); a build with OV_PACKAGE_KIND deb or rpm also sets up CPack, whose
# package is orvanel_<version>_amd64.deb or orvanel-<version>.x86_64.rpm. scripts/package makes
# both, each from a build of its own kind.
include(GNUInstallDirs)

set(OV_APP_ID "com.orvanel.app")
set(OV_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(OV_PACKAGE_HOMEPAGE "https://orvanel.app")
set(OV_PACKAGE_MAINTAINER "Orvanel <packages@orvanel.app>")
set(OV_PACKAGE_LICENSE_SPDX "LicenseRef-proprietary")
set(OV_PACKAGE_SUMMARY "desktop companion of the Orvanel site, with local tools")

# The release date comes from the newest entry of packaging/changelog, which must be this
# version's: a release adds its entry there (README, "Releasing").
function(ov_release_date changelog version out_var)
    file(READ "${changelog}" text)
    if(NOT text MATCHES "^orvanel \\(([^)]+)\\)")
        message(FATAL_ERROR "${changelog} does not start with an entry \"orvanel (VERSION) ...\"")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL version)
        message(FATAL_ERROR "the newest entry of ${changelog} is ${CMAKE_MATCH_1}, not ${version}: "
                            "add an entry for ${version} at its top")
    endif()
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    if(NOT text MATCHES "\n -- [^\n]*[^ ]  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message(FATAL_ERROR "the newest entry of ${changelog} has no trailer line with its date")
    endif()
    set(day "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_3}")
    list(FIND months "${CMAKE_MATCH_2}" month)
    if(month EQUAL -1)
        message(FATAL_ERROR "the newest entry of ${changelog} has an unknown month ${CMAKE_MATCH_2}")
    endif()
    math(EXPR month "${month} + 1")
    foreach(part day month)
        string(LENGTH "${${part}}" length)
        if(length EQUAL 1)
            set(${part} "0${${part}}")
        endif()
    endforeach()
    set(${out_var} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()
ov_release_date("${OV_PACKAGING_DIR}/changelog" "${PROJECT_VERSION}" OV_RELEASE_DATE)

# Files made from templates, and the compressed copies that Debian's layout asks for
# (gzip -n: no name or time stamp, so the same sources give the same package).
set(generated "${PROJECT_BINARY_DIR}/packaging")
configure_file("${OV_PACKAGING_DIR}/${OV_APP_ID}.metainfo.xml.in"
               "${generated}/${OV_APP_ID}.metainfo.xml" @ONLY)
find_program(OV_GZIP gzip REQUIRED)
set(compressed "")
foreach(page orvanel orvanel-atelier)
    configure_file("${OV_PACKAGING_DIR}/${page}.1.in" "${generated}/${page}.1" @ONLY)
    list(APPEND compressed "${generated}/${page}.1")
endforeach()
configure_file("${OV_PACKAGING_DIR}/changelog" "${generated}/changelog" COPYONLY)
list(APPEND compressed "${generated}/changelog")
set(compressed_outputs "")
foreach(file IN LISTS compressed)
    add_custom_command(OUTPUT "${file}.gz"
                       COMMAND "${OV_GZIP}" -9 -n -k -f "${file}"
                       DEPENDS "${file}"
                       VERBATIM)
    list(APPEND compressed_outputs "${file}.gz")
endforeach()
add_custom_target(ov_packaging_files ALL DEPENDS ${compressed_outputs})

# Where everything lands (below /usr in the packages).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(programs orvanel-atelier)
if(TARGET orvanel)
    list(PREPEND programs orvanel)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install (the packages') also drops the compilers' version notes, as Debian's own
# packaging does.
foreach(program IN LISTS programs)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                    --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()
install(FILES "${OV_PACKAGING_DIR}/${OV_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${generated}/${OV_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
set(icon_root "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
foreach(icon "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256" "icon.svg:scalable")
    string(REPLACE ":" ";" icon "${icon}")
    list(GET icon 0 file)
    list(GET icon 1 size)
    get_filename_component(extension "${file}" LAST_EXT)
    install(FILES "${PROJECT_SOURCE_DIR}/icons/${file}" DESTINATION "${icon_root}/${size}/apps"
            RENAME "${OV_APP_ID}${extension}")
endforeach()
install(FILES "${generated}/orvanel.1.gz" "${generated}/orvanel-atelier.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${OV_PACKAGING_DIR}/copyright" "${generated}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

if(NOT OV_PACKAGE_KIND MATCHES "^(deb|rpm)$")
    return()
endif()

set(CPACK_PACKAGE_NAME "orvanel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orvanel")
set(CPACK_PACKAGE_CONTACT "${OV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${OV_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${OV_PACKAGING_DIR}/description.txt")
set(CPACK_PACKAGE_HOMEPAGE_URL "${OV_PACKAGE_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")

if(OV_PACKAGE_KIND STREQUAL "deb")
    set(CPACK_GENERATOR "DEB")
    set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
    set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
    # The libraries come from the binaries (dpkg-shlibdeps); the programs Orvanel starts are
    # recommended (xdg-open opens files, pkexec runs installs and updates as administrator), the
    # converters suggested.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pkexec")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pandoc, libreoffice-writer | libreoffice-writer-nogui")
else()
    set(CPACK_GENERATOR "RPM")
    set(CPACK_RPM_FILE_NAME "orvanel-${PROJECT_VERSION}.x86_64.rpm")
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "x86_64")
    set(CPACK_RPM_PACKAGE_LICENSE "${OV_PACKAGE_LICENSE_SPDX}")
    set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
    set(CPACK_RPM_PACKAGE_URL "${OV_PACKAGE_HOMEPAGE}")
    # rpmbuild finds the libraries itself. CPack's RPM generator has no weak "Recommends", so
    # the programs Orvanel starts are plain requirements (polkit brings pkexec).
    set(CPACK_RPM_PACKAGE_REQUIRES "xdg-utils, polkit")
    set(CPACK_RPM_PACKAGE_SUGGESTS "pandoc, libreoffice-writer")
    set(CPACK_PROJECT_CONFIG_FILE "${OV_CMAKE_DIR}/cpack_project_config.cmake")
    # Folders the system's own packages own; the package must not claim them.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        "/usr/share/applications" "/usr/share/metainfo" "/usr/share/icons"
        "/usr/share/icons/hicolor" "/usr/share/icons/hicolor/32x32"
        "/usr/share/icons/hicolor/32x32/apps" "/usr/share/icons/hicolor/128x128"
        "/usr/share/icons/hicolor/128x128/apps" "/usr/share/icons/hicolor/256x256"
        "/usr/share/icons/hicolor/256x256/apps" "/usr/share/icons/hicolor/scalable"
        "/usr/share/icons/hicolor/scalable/apps" "/usr/share/man/man1")
endif()
include(CPack)
