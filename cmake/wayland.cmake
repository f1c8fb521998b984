# Wayland client code generated at build time by wayland-scanner from protocol XML: Debian's
# wayland-protocols and plasma-wayland-protocols, and the wlroots protocols Debian 12 ships no
# XML for, kept beside the backend.
enable_language(C)
find_package(PkgConfig REQUIRED)
find_package(PlasmaWaylandProtocols REQUIRED)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
set(WLR_PROTOCOLS_DIR ${PROJECT_SOURCE_DIR}/platform/wayland/protocols)

# Adds the client header and code of each protocol XML file to target. wayland-scanner warns
# "since version not increasing" at three places of Debian's plasma-window-management.xml, once
# for each file made from it: it wants an interface's messages in the order of their versions.
# There pid_changed, of version 1, follows an event of version 7 among the events, whose order
# is their opcodes; only other opcodes or another version would quiet it, and that is another
# protocol. The file is Debian's and used as it is; the XML kept here gives no warning.
function(zarn_wayland_protocols target)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-protocols)
    foreach(xml IN LISTS ARGN)
        get_filename_component(name ${xml} NAME_WE)
        add_custom_command(OUTPUT ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
            COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
            COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
            DEPENDS ${xml} VERBATIM)
        target_sources(${target} PRIVATE ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c)
    endforeach()
    target_include_directories(${target} PRIVATE ${out})
    target_link_libraries(${target} PRIVATE PkgConfig::WAYLAND)
endfunction()
