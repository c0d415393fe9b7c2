# Installing and packaging. Every build knows where the program and its desktop integration
# land (`cmake --install`); a build with OV_PACKAGE_KIND deb or rpm also sets up CPack, whose
# package is orvanel_<version>_amd64.deb or orvanel-<version>-1.x86_64.rpm. scripts/package makes
# both, each from a build of its own kind.
include(GNUInstallDirs)

set(OV_APP_ID "com.orvanel.app")
set(OV_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(OV_PACKAGE_HOMEPAGE "https://orvanel.app")
set(OV_PACKAGE_MAINTAINER "Orvanel <packages@orvanel.app>")
set(OV_PACKAGE_LICENSE_SPDX "MIT")
# Debian's synopsis starts in lower case, RPM's Summary with a capital, as each kind's checker
# (lintian, rpmlint) and packagers expect.
set(OV_PACKAGE_SUMMARY "desktop companion of one web site, with local tools")
set(OV_PACKAGE_RPM_SUMMARY "Desktop companion of one web site, with local tools")

# Where the bug reports and the sources are found (the AppStream metadata names them).
set(OV_PACKAGE_BUG_URL "${OV_PACKAGE_HOMEPAGE}/bugs" CACHE STRING "Where users report bugs")
set(OV_PACKAGE_SOURCE_URL "${OV_PACKAGE_HOMEPAGE}/source" CACHE STRING "Where the sources are browsed")
# The software centres' picture: the playground in the real window after a first use, taken by
# scripts/make-screenshot into packaging/screenshots/ (with the page's state beside it) and
# served by the site under /screenshots/.
set(OV_SCREENSHOT_MAIN "orvanel-window.png")
set(OV_SCREENSHOT_WIDTH 1280)
set(OV_SCREENSHOT_HEIGHT 800)

# The release history: a release adds its entry at the top of packaging/changelog (README,
# "Releasing"), whose date becomes the release's date.
include("${OV_CMAKE_DIR}/changelog.cmake")
ov_read_changelog("${OV_PACKAGING_DIR}/changelog" OV_LOG)
if(NOT OV_LOG_0_VERSION STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "the newest entry of ${OV_PACKAGING_DIR}/changelog is ${OV_LOG_0_VERSION}, "
                        "not ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at its top")
endif()
set(OV_RELEASE_DATE "${OV_LOG_0_DATE}")
ov_appstream_releases(OV_LOG OV_APPSTREAM_RELEASES)

# Files made from templates, and the compressed copies that Debian's layout asks for
# (gzip -n: no name or time stamp, so the same sources give the same package).
set(generated "${PROJECT_BINARY_DIR}/packaging")
configure_file("${OV_PACKAGING_DIR}/${OV_APP_ID}.metainfo.xml.in"
               "${generated}/${OV_APP_ID}.metainfo.xml" @ONLY)
configure_file("${OV_PACKAGING_DIR}/${OV_APP_ID}.install-update.policy.in"
               "${generated}/${OV_APP_ID}.install-update.policy" @ONLY)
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
# The update's installing helper, which pkexec runs under the action named after it.
install(TARGETS orvanel-install-update RUNTIME DESTINATION "${OV_UPDATE_INSTALLER_DIR}")
install(FILES "${generated}/${OV_APP_ID}.install-update.policy"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions")
# A stripped install (the packages') also drops the compilers' version notes, as Debian's own
# packaging does.
set(installed_programs "")
foreach(program IN LISTS programs)
    list(APPEND installed_programs "${CMAKE_INSTALL_BINDIR}/${program}")
endforeach()
list(APPEND installed_programs "${OV_UPDATE_INSTALLER_DIR}/orvanel-install-update")
foreach(program IN LISTS installed_programs)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                    --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\"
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
    # libcurl is loaded when a download first needs it, so the binaries do not name it.
    # 7.85.0 is the first with CURLOPT_PROTOCOLS_STR, which every download sets.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pkexec")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pandoc, libreoffice-writer | libreoffice-writer-nogui")
else()
    set(CPACK_GENERATOR "RPM")
    set(CPACK_RPM_PACKAGE_RELEASE 1)
    set(CPACK_RPM_FILE_NAME "orvanel-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.x86_64.rpm")
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "x86_64")
    set(CPACK_RPM_PACKAGE_LICENSE "${OV_PACKAGE_LICENSE_SPDX}")
    set(CPACK_RPM_PACKAGE_SUMMARY "${OV_PACKAGE_RPM_SUMMARY}")
    # The licence text is marked as one, which RPM keeps even where documentation is left out.
    set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DOCDIR}/copyright")
    set(CPACK_RPM_PACKAGE_URL "${OV_PACKAGE_HOMEPAGE}")
    # Not relocatable: the update restarts /usr/bin/orvanel and the desktop entry names it.
    set(CPACK_PACKAGE_RELOCATABLE OFF)
    set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
    # CPack's RPM template without the Group tag (packaging/rpm-template.in), and the release
    # history of packaging/changelog as its %changelog.
    set(CPACK_RPM_USER_BINARY_SPECFILE "${OV_PACKAGING_DIR}/rpm-template.in")
    ov_rpm_changelog(OV_LOG "${CPACK_RPM_PACKAGE_RELEASE}" rpm_changelog)
    file(WRITE "${generated}/rpm-changelog" "${rpm_changelog}")
    set(CPACK_RPM_CHANGELOG_FILE "${generated}/rpm-changelog")
    # rpmbuild finds the libraries itself, but for libcurl, loaded when a download first needs
    # it. CPack's RPM generator has no weak "Recommends", so the programs Orvanel starts are
    # plain requirements (polkit brings pkexec).
    set(CPACK_RPM_PACKAGE_REQUIRES "xdg-utils, polkit, libcurl.so.4()(64bit)")
    set(CPACK_RPM_PACKAGE_SUGGESTS "pandoc, libreoffice-writer")
    set(CPACK_PROJECT_CONFIG_FILE "${OV_CMAKE_DIR}/cpack_project_config.cmake")
    # Folders the system's own packages own; the package must not claim them.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        "/usr/libexec" "/usr/share/applications" "/usr/share/metainfo" "/usr/share/icons"
        "/usr/share/icons/hicolor" "/usr/share/icons/hicolor/32x32"
        "/usr/share/icons/hicolor/32x32/apps" "/usr/share/icons/hicolor/128x128"
        "/usr/share/icons/hicolor/128x128/apps" "/usr/share/icons/hicolor/256x256"
        "/usr/share/icons/hicolor/256x256/apps" "/usr/share/icons/hicolor/scalable"
        "/usr/share/icons/hicolor/scalable/apps" "/usr/share/man" "/usr/share/man/man1"
        "/usr/share/polkit-1" "/usr/share/polkit-1/actions")
endif()
include(CPack)
