# What `cmake --install` puts where, in the Debian places (GNUInstallDirs;
# Debian's build gives /usr and /etc): the libraries and headers, the CMake
# package and the pkg-config file, the programs, the daemons and their data.
include(CMakePackageConfigHelpers)

# Relative to the prefix, unless given as absolute paths.
set(KOVRA_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the udev rules go")
set(KOVRA_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING "Where the systemd units go")
set(KOVRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kovra)

# The libraries: the shared one's run-time file apart from what builds
# against it (the link name, the archive, headers, package files).
set(kovra_libraries kovra)
if(TARGET kovra_shared)
  list(PREPEND kovra_libraries kovra_shared)
endif()
install(TARGETS ${kovra_libraries} EXPORT kovra-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/kovra DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)
install(EXPORT kovra-targets NAMESPACE kovra:: DESTINATION ${KOVRA_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kovra-config.cmake.in
                              ${CMAKE_BINARY_DIR}/kovra-config.cmake INSTALL_DESTINATION ${KOVRA_CMAKE_DIR})
# 0.x: a minor version may change the interface, so only the same minor
# version answers for another.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kovra-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kovra-config.cmake ${CMAKE_BINARY_DIR}/kovra-config-version.cmake
        DESTINATION ${KOVRA_CMAKE_DIR} COMPONENT development)
# The .pc file finds its prefix from where it lies, so that a tree
# installed anywhere works.
file(RELATIVE_PATH KOVRA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" KOVRA_PC_TO_PREFIX "${KOVRA_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/kovra.pc.in ${CMAKE_BINARY_DIR}/kovra.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kovra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The programs, the daemons, and the simulated link's pppd that
# `kovractl --sim` runs (not a program of its own: out of the PATH).
set(kovra_programs kovra-at kovra-sim)
if(TARGET kovractl)
  list(APPEND kovra_programs kovractl)
endif()
install(TARGETS ${kovra_programs} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS kovra-pppconfd kovra-dnsd DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT tools)
install(TARGETS kovra-sim-pppd DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kovra COMPONENT tools)

# Their data: udev rules, units, the bus policy, chat scripts, and the
# example settings and preferences (configuration: kept when changed).
install(FILES ${CMAKE_SOURCE_DIR}/data/udev/90-kovra.rules DESTINATION ${KOVRA_UDEV_RULES_DIR} COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/data/systemd/kovra-pppconfd.service ${CMAKE_SOURCE_DIR}/data/systemd/kovra-dnsd.service
        DESTINATION ${KOVRA_SYSTEMD_UNIT_DIR} COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/data/dbus/org.kovra.Notifications.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/system.d COMPONENT tools)
file(GLOB kovra_chat_scripts ${CMAKE_SOURCE_DIR}/data/ppp/*.chat)
install(FILES ${kovra_chat_scripts} DESTINATION ${CMAKE_INSTALL_DATADIR}/kovra/ppp COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/data/preferences/preferences.json ${CMAKE_SOURCE_DIR}/data/settings/settings.json
        DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/kovra COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/data/preferences/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME preferences.md COMPONENT tools)
