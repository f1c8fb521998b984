# The Windows release: the program with the toolkit's libraries and plugins and the compiler's
# runtime beside it, every file stripped, the licence texts and a readme. `cpack` in the build
# folder makes the zip VT-ZARN-ON-<version>-win64.zip; the `installer` target makes
# VT-ZARN-ON-<version>-win64-setup.exe from the same files.
install(TARGETS VT-ZARN-ON RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
# The native look on Windows 10 and 11; without it the toolkit falls back to its plain style.
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QJpegPlugin> DESTINATION imageformats)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The compiler's runtime ${dll} was not found.")
    endif()
    install(FILES ${path} DESTINATION .)
endforeach()

# The licence texts of what goes out with the program, from the Debian packages it was built
# with: the same files in the zip and the installer, whose licence page shows the notice.
execute_process(COMMAND dpkg-query -W -f=\${source:Version} qt6-base-dev
                OUTPUT_VARIABLE ZARN_QT_SOURCE_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
set(licenses ${PROJECT_BINARY_DIR}/licenses)
foreach(pair
        "/usr/share/common-licenses/LGPL-3=LGPL-3.txt"
        "/usr/share/common-licenses/GPL-3=GPL-3.txt"
        "/usr/share/doc/libqt6core6/copyright=Qt.txt"
        "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright=GCC-runtime.txt"
        "/usr/share/doc/mingw-w64-x86-64-dev/copyright=MinGW-w64.txt")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT EXISTS ${from})
        message(FATAL_ERROR "${from} is missing: run scripts/bootstrap --windows.")
    endif()
    # With CR LF, as older Notepads show only those.
    file(READ ${from} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${licenses}/${to} "${text}")
endforeach()
configure_file(resources/NOTICE-windows.txt.in ${licenses}/NOTICE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(resources/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
install(DIRECTORY ${licenses}/ DESTINATION licenses)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

# Every program and library installed above without what nothing links against: a third of the
# size. The toolkit's strip step would reach the program alone.
install(CODE "
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if(file MATCHES [[\\.(exe|dll)$]])
            execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \"\${file}\"
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR \"\${file} could not be stripped.\")
            endif()
        endif()
    endforeach()")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME VT-ZARN-ON-${ZARN_VERSION_TEXT}-win64)
include(CPack)

# The installer, from the files the zip holds, installed into a stage of its own: `ninja
# installer` makes VT-ZARN-ON-<version>-win64-setup.exe in the build folder.
find_program(ZARN_MAKENSIS makensis REQUIRED)
math(EXPR ZARN_VERSION_NUMBER
     "(${PROJECT_VERSION_MAJOR} << 24) | (${PROJECT_VERSION_MINOR} << 16) | ${PROJECT_VERSION_PATCH}")
set(stage ${PROJECT_BINARY_DIR}/installer/stage)
set(ZARN_INSTALLER_FILES ${PROJECT_BINARY_DIR}/installer/files.nsh)
set(ZARN_SETUP_PATH ${PROJECT_BINARY_DIR}/VT-ZARN-ON-${ZARN_VERSION_TEXT}-win64-setup.exe)
configure_file(cmake/installer.nsi.in installer/installer.nsi @ONLY)
add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DOUT=${ZARN_INSTALLER_FILES}
            -P ${PROJECT_SOURCE_DIR}/cmake/installer-files.cmake
    COMMAND ${ZARN_MAKENSIS} -V2 -NOCD ${PROJECT_BINARY_DIR}/installer/installer.nsi
    DEPENDS VT-ZARN-ON
    BYPRODUCTS ${ZARN_SETUP_PATH}
    VERBATIM)
