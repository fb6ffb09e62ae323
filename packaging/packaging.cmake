# Installation layout: what `cmake --install` puts where, and so what the Debian packages hold
# (debian/rules builds them with debhelper from this layout; debian/*.install splits it between
# r47clcd and r47clcd-kiosk).
#
# Every destination is relative to the prefix, so `cmake --install build --prefix DIR` writes
# nothing outside DIR. The units and helpers name the programs and the settings file by the
# paths this build installs them to (CMAKE_INSTALL_FULL_*): a build for /usr/local gives units
# that run /usr/local/bin/r47clcd and read /usr/local/etc/r47clcd/r47clcd.conf.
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

# The paths the units and helpers are written with. SYSCONFDIR is /etc for the prefix /usr
# (GNUInstallDirs' rule) and PREFIX/etc otherwise.
set(R47_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(R47_HELPERDIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/r47clcd)
set(R47_SETTINGS ${CMAKE_INSTALL_FULL_SYSCONFDIR}/r47clcd/r47clcd.conf)
set(R47_KIOSK_DOCDIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/r47clcd-kiosk)
set(R47_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
foreach(file r47clcd.service r47clcd-kiosk@.service r47clcd-kiosk-prompt@.service kiosk-session
             kiosk-prompt wait-display kiosk-setup r47clcd.conf)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${file}.in ${R47_PACKAGING_OUT}/${file} @ONLY)
endforeach()

# The one settings file of both units, a conffile in the package (the administrator's edits
# survive an upgrade). Under the prefix like everything else, but where the units read it: for
# the prefix /usr that is /etc (GNUInstallDirs' rule), which a staged install puts under DESTDIR.
if(CMAKE_INSTALL_FULL_SYSCONFDIR STREQUAL "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}")
  set(R47_SYSCONF_DESTINATION ${CMAKE_INSTALL_SYSCONFDIR})
else()
  set(R47_SYSCONF_DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR})
endif()
install(FILES ${R47_PACKAGING_OUT}/r47clcd.conf DESTINATION ${R47_SYSCONF_DESTINATION}/r47clcd)

# systemd units, each where its manager looks under the prefix (systemd reads both
# /usr/lib/systemd and /usr/local/lib/systemd): the desktop unit is a user unit, the kiosk's
# (started at boot) a system unit. /etc is the administrator's, for drop-ins of their own.
install(FILES ${R47_PACKAGING_OUT}/r47clcd.service DESTINATION lib/systemd/user)
install(FILES ${R47_PACKAGING_OUT}/r47clcd-kiosk@.service ${R47_PACKAGING_OUT}/r47clcd-kiosk-prompt@.service
        DESTINATION lib/systemd/system)
install(PROGRAMS ${R47_PACKAGING_OUT}/wait-display ${R47_PACKAGING_OUT}/kiosk-session
                 ${R47_PACKAGING_OUT}/kiosk-prompt
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/r47clcd)

# The kiosk's notes: the README's kiosk section as it stands, and the set-up script it shows.
file(READ ${PROJECT_SOURCE_DIR}/README.md R47_README)
string(REGEX MATCH "<!-- kiosk -->(.*)<!-- /kiosk -->" R47_KIOSK_SECTION "${R47_README}")
if(NOT R47_KIOSK_SECTION)
  message(FATAL_ERROR "README.md has no kiosk section between <!-- kiosk --> and <!-- /kiosk -->")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(WRITE ${R47_PACKAGING_OUT}/README.Debian
     "r47clcd-kiosk: the terminal as the one program of a panel PC\n"
     "=============================================================\n"
     "(the kiosk section of /usr/share/doc/r47clcd/README.md)\n${CMAKE_MATCH_1}")
install(FILES ${R47_PACKAGING_OUT}/README.Debian DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/r47clcd-kiosk)
install(FILES ${R47_PACKAGING_OUT}/kiosk-setup
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/r47clcd-kiosk/examples)

# The unit tests read the generated units and swap these install paths for this tree's.
if(TARGET r47e2e)
  target_compile_definitions(r47e2e PRIVATE R47_UNIT_BINDIR="${R47_BINDIR}"
                             R47_UNIT_HELPERDIR="${R47_HELPERDIR}" R47_UNIT_SETTINGS="${R47_SETTINGS}")
endif()
