# Installation: `cmake --install <build> [--prefix /usr]`, with DESTDIR for
# staging. Included after every subdirectory, so the targets exist here.
include(GNUInstallDirs)

# The programs: vude for everyone, the two router tools for the administrator.
if(BUILD_VUDE)
  install(TARGETS vude RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/ssl-certificates.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vude)
endif()
install(TARGETS scriptgate RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lighttpd/scriptgate.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/scriptgate/examples
        RENAME lighttpd-scriptgate.conf)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nginx/scriptgate.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/scriptgate/examples
        RENAME nginx-scriptgate.conf)
# The UCI file with the guard settings. With the prefix /usr it lands in
# /etc/config/misc, as on the router.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/config/misc
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/config)
install(TARGETS rizuvu RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/rizuvu-sim.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rizuvu)

# librizuvu: the static library, its public headers and a pkg-config file.
install(TARGETS rizuvu_lib ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/libs/rizuvu/rizuvu.h
              ${PROJECT_SOURCE_DIR}/libs/rizuvu/rizuvu_records.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/rizuvu.pc.in
               ${CMAKE_BINARY_DIR}/packaging/rizuvu.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/rizuvu.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

add_e2e_test(install test_install.py)
add_e2e_test(install test_web_server.py)
add_e2e_test(install test_openwrt_recipe.py)
if(BUILD_TESTS)
  # Both install the build, and every install rewrites its install_manifest.txt.
  set_tests_properties(e2e_install_test_install e2e_install_test_openwrt_recipe
                       PROPERTIES RESOURCE_LOCK build_install_manifest)
endif()
