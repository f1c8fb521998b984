# Installation and packaging.

# The product's identity as the desktop and the package show it. The program's name is the
# project's, as its file is called: the settings' application name and its messages' title. The
# version as the product writes it is the project's major version, a dot and the minor in two
# digits: 2.0.0 is "2.00".
set(ZARN_PROGRAM_NAME ${PROJECT_NAME})
set(ZARN_APP_ID org.vantrel.ZarnOn)
set(ZARN_PRODUCT_NAME VANTREL-ZARN-ON-V2)
# The sizes a desktop asks the icon theme for; scripts/make-icon-sizes.py makes them.
set(ZARN_ICON_SIZES 16 22 24 32 48 64 128 256)
# The day this version was released: the metadata, the manual page and the changelog say it.
set(ZARN_RELEASE_DATE 2026-12-18)
set(ZARN_RELEASE_DATE_RFC2822 "Fri, 18 Dec 2026 10:00:00 +0000")
if(PROJECT_VERSION_MINOR LESS 10)
    set(ZARN_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
    set(ZARN_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()

include(GNUInstallDirs)

# KWin finds a program's desktop entry by the absolute path in its Exec line, and allows the
# program what the entry lists only then; that path is known at install time.
set(ZARN_EXEC @ZARN_EXEC@)
configure_file(resources/${ZARN_APP_ID}.desktop.in ${ZARN_APP_ID}.desktop.in @ONLY)
configure_file(resources/${ZARN_APP_ID}.metainfo.xml.in ${ZARN_APP_ID}.metainfo.xml @ONLY)
configure_file(resources/vt-zarn-on.rc.in vt-zarn-on.rc @ONLY)
configure_file(resources/vt-zarn-on.manifest.in vt-zarn-on.manifest @ONLY)
# The same facts for the sources (zarn_product_facts, product_facts.h) and for the scripts and
# tests that check what was built.
configure_file(cmake/product_facts.h.in include/product_facts.h @ONLY)
add_library(zarn_product_facts INTERFACE)
target_include_directories(zarn_product_facts INTERFACE ${PROJECT_BINARY_DIR}/include)
list(JOIN ZARN_ICON_SIZES " " ZARN_ICON_SIZES_TEXT)
configure_file(cmake/packaging-facts.sh.in packaging-facts.sh @ONLY)

# Remakes the theme icons and the Windows icon from the application icon: `ninja icons`.
add_custom_target(icons
    COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/make-icon-sizes.py
            ${PROJECT_SOURCE_DIR}/resources/icon.png ${PROJECT_SOURCE_DIR}/resources ${ZARN_APP_ID}
            ${ZARN_ICON_SIZES}
    VERBATIM)

# On Windows the program goes out as a zip of its own (`make windows`), not a Debian package.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
    return()
endif()

# Directories as a package wants them, whatever the umask of the one who builds it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS VT-ZARN-ON RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(CODE "
    set(ZARN_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/VT-ZARN-ON\")
    configure_file(${PROJECT_BINARY_DIR}/${ZARN_APP_ID}.desktop.in
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${ZARN_APP_ID}.desktop\"
        @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/${ZARN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY resources/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page and the changelog as Debian keeps them: compressed at most, with no name or
# time stamp of their own, so that the same sources make the same package.
set(CPACK_PACKAGE_CONTACT "Quillon <quillon@example.org>")
configure_file(resources/VT-ZARN-ON.1.in VT-ZARN-ON.1 @ONLY)
configure_file(resources/changelog.in changelog @ONLY)
add_custom_command(OUTPUT VT-ZARN-ON.1.gz changelog.gz
    COMMAND gzip -9nc VT-ZARN-ON.1 > VT-ZARN-ON.1.gz
    COMMAND gzip -9nc changelog > changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/VT-ZARN-ON.1 ${PROJECT_BINARY_DIR}/changelog
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(zarn_documents ALL DEPENDS VT-ZARN-ON.1.gz changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/VT-ZARN-ON.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The package's name, as Debian's policy wants the folder named.
install(FILES resources/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vt-zarn-on)

# The Debian package: `make package`, or `cpack` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vt-zarn-on)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the session awake under a sweeping row of lamps")
# Debian wants the long description in lines that fit 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A small window that stays above the windows of other programs and shows a"
    "row of seven lamps on a black panel, the lit one sweeping from side to side."
    "Its heartbeat counts down five minutes and one second; each time it runs out"
    "it taps the Num Lock key twice, so the session receives keyboard input and"
    "does not go idle, while the Num Lock state ends as it began.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the fonts are what the windows are measured for
# (Arial's metrics), and without any font their texts would not show at all.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
# Loaded at run time when present, for the desktop's cursor theme; without it, X's own cursors.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libxcursor1)
include(CPack)
