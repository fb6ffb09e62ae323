# Installation layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS r47clcd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET r47sim)
  install(TARGETS r47sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
file(GLOB R47_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${R47_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB R47_LICENCE_NOTES ${PROJECT_SOURCE_DIR}/fonts/*LICENSE* ${PROJECT_SOURCE_DIR}/fonts/*SOURCES*)
if(R47_LICENCE_NOTES)
  install(FILES ${R47_LICENCE_NOTES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/fonts)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/r47clcd.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
# The console kiosk, a system unit, and the two helpers the units run (the paths are in them).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/r47clcd-kiosk@.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/wait-display
                 ${PROJECT_SOURCE_DIR}/packaging/kiosk-session
        DESTINATION ${CMAKE_INSTALL_PREFIX}/libexec/r47clcd)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/99-r47clcd-serial.rules
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
file(GLOB R47_SCENARIOS ${PROJECT_SOURCE_DIR}/scenarios/*.r47)
if(R47_SCENARIOS)
  install(FILES ${R47_SCENARIOS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/scenarios)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "r47clcd")
set(CPACK_PACKAGE_VENDOR "r47clcd developers")
set(CPACK_PACKAGE_CONTACT "r47clcd developers <r47clcd@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator display terminal for the R47 grinding-machine controller")
set(CPACK_PACKAGE_DESCRIPTION "Shows the R47 controller's operator screens on a picture of its panel and reports the soft keys and the selector back over a serial line. Includes r47sim, the controller simulator.")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
# The console kiosk (r47clcd-kiosk@.service) runs the terminal under cage.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cage")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
