# Installation layout: what `cmake --install` puts where, and so what the Debian package holds
# (debian/rules builds it with debhelper from this layout).
include(GNUInstallDirs)

install(TARGETS r47clcd r47sim r47render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The watchers' helper: the terminal starts it, nobody else (docs/watchers.md).
install(TARGETS r47clcd-watch RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/r47clcd)
file(GLOB R47_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${R47_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/scenarios.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where the glyphs come from, and the licence the notes name (the Debian package's copyright file
# holds every licence as well).
install(FILES ${PROJECT_SOURCE_DIR}/fonts/LICENSES.md ${PROJECT_SOURCE_DIR}/fonts/OFL-1.1.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/fonts)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/99-r47clcd-serial.rules
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
file(GLOB R47_SCENARIOS ${PROJECT_SOURCE_DIR}/scenarios/*.r47)
install(FILES ${R47_SCENARIOS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/scenarios)

# systemd units, each where its manager looks: a unit that a desktop session wants
# (WantedBy=graphical-session.target or default.target) is a user unit, every other one (the
# kiosk's, started at boot) a system unit. Both under the prefix (/usr): /etc is the
# administrator's, for copies and drop-ins of their own.
file(GLOB R47_UNITS ${PROJECT_SOURCE_DIR}/packaging/*.service)
foreach(unit ${R47_UNITS})
  file(STRINGS ${unit} wanted_by REGEX "^WantedBy=")
  if(wanted_by MATCHES "graphical-session\\.target|default\\.target")
    install(FILES ${unit} DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
  else()
    install(FILES ${unit} DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  endif()
endforeach()
# The two helpers the units run (the units name them by these paths).
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/wait-display
                 ${PROJECT_SOURCE_DIR}/packaging/kiosk-session
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/r47clcd)
