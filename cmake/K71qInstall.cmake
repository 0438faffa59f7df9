# Install layout and the Debian packages.
#
#   <prefix>/bin                 PelmTerminal, regsvr, k71q-sim
#   <prefix>/<libdir>/k71q       the platform library, QKSLOT and the four libraries
#   <prefix>/include             the four public headers and the status record
#   <prefix>/share/applications  the desktop entry; share/icons/hicolor the icon
#   <sysconfdir>/k71q/machine.reg  the machine keys, the slot control registered
#                                  at its installed path (written at install time)
#
# Components: "terminal" (everything but the simulator) and "sim" (k71q-sim).

set(K71Q_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/k71q)
file(RELATIVE_PATH _k71q_bin_to_lib
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${K71Q_INSTALL_PRIVATE_LIBDIR})

set(_k71q_programs PelmTerminal regsvr)
set(_k71q_libraries k71qplatform QKSLOT ZTSum ZTBckRst Obshell Mibwire)
foreach(t IN LISTS _k71q_programs)
  set_target_properties(${t} PROPERTIES INSTALL_RPATH "\$ORIGIN/${_k71q_bin_to_lib}")
endforeach()
set_target_properties(k71q-sim PROPERTIES INSTALL_RPATH "\$ORIGIN/${_k71q_bin_to_lib}")

install(TARGETS ${_k71q_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT terminal)
install(TARGETS ${_k71q_libraries}
        LIBRARY DESTINATION ${K71Q_INSTALL_PRIVATE_LIBDIR} COMPONENT terminal
        RUNTIME DESTINATION ${K71Q_INSTALL_PRIVATE_LIBDIR} COMPONENT terminal)
install(FILES include/Obshell.h include/Mibwire.h include/ZTSum.h include/ZTBckRst.h include/ZTStatusRecord.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT terminal)

install(FILES resources/install/pelmterminal.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT terminal)
foreach(size 48 128)
  install(FILES resources/icons/pelmterminal-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pelmterminal.png COMPONENT terminal)
endforeach()
install(FILES resources/icons/pelmterminal.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT terminal)
install(FILES resources/install/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelmterminal COMPONENT terminal)

# The machine hive: the keys that start-up checks, then the slot control
# registered by the installed regsvr. The registration records the path that
# regsvr was given; under DESTDIR that path is rewritten to the final one.
install(CODE "
  set(_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(_prefix STREQUAL \"/usr\")
    set(_sysconf \"/etc\")
  elseif(_prefix STREQUAL \"${CMAKE_INSTALL_PREFIX}\" OR IS_ABSOLUTE \"${CMAKE_INSTALL_SYSCONFDIR}\")
    set(_sysconf \"${CMAKE_INSTALL_FULL_SYSCONFDIR}\")
  else()
    set(_sysconf \"\${_prefix}/${CMAKE_INSTALL_SYSCONFDIR}\")
  endif()
  set(_hive \"\$ENV{DESTDIR}\${_sysconf}/k71q/machine.reg\")
  set(_libdir \"\${_prefix}/${K71Q_INSTALL_PRIVATE_LIBDIR}\")
  message(STATUS \"Writing the machine hive: \${_hive}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${_sysconf}/k71q\")
  file(WRITE \"\${_hive}\" \"REGEDIT4\\r\\n\\r\\n[HKEY_LOCAL_MACHINE\\\\SYSTEM\\\\CurrentControlSet\\\\Services\\\\SNMP]\\r\\n\\r\\n[HKEY_LOCAL_MACHINE\\\\SYSTEM\\\\CurrentControlSet\\\\Services\\\\RASMAN\\\\PPP]\\r\\n\")
  execute_process(
    COMMAND \${CMAKE_COMMAND} -E env K71Q_MACHINE_REGISTRY=\${_hive} K71Q_USER_REGISTRY=\${_hive}.user
            \"\$ENV{DESTDIR}\${_prefix}/${CMAKE_INSTALL_BINDIR}/regsvr\" \"\$ENV{DESTDIR}\${_libdir}/libQKSLOT.so\"
    RESULT_VARIABLE _rc OUTPUT_QUIET)
  file(REMOVE \"\${_hive}.user\" \"\${_hive}.lock\" \"\${_hive}.user.lock\")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR \"regsvr could not register the slot control (\${_rc})\")
  endif()
  if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
    file(READ \"\${_hive}\" _text)
    string(REPLACE \"\$ENV{DESTDIR}\${_libdir}\" \"\${_libdir}\" _text \"\${_text}\")
    file(WRITE \"\${_hive}\" \"\${_text}\")
  endif()
  file(CHMOD \"\${_hive}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_hive}\")
" COMPONENT terminal)

# Each package's Debian changelog, compressed as the Debian policy wants it.
foreach(pkg pelmterminal k71q-sim)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog
       "${pkg} (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Packaged from the K71q terminal's build.\n\n -- K71q terminal maintainers <maintainers@k71q.invalid>  Wed, 16 Dec 2026 12:00:00 +0000\n")
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/${pkg}/changelog)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/pelmterminal/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelmterminal COMPONENT terminal)
install(FILES ${CMAKE_BINARY_DIR}/packaging/k71q-sim/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k71q-sim COMPONENT sim)

install(TARGETS k71q-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
install(PROGRAMS sim/ftp/k71q_ftpd.py DESTINATION ${CMAKE_INSTALL_DATADIR}/k71q-sim COMPONENT sim)
install(FILES resources/install/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/k71q-sim COMPONENT sim)

# Debian packages: pelmterminal and k71q-sim.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmterminal)
set(CPACK_PACKAGE_VENDOR "Brevanta")
set(CPACK_PACKAGE_CONTACT "K71q terminal maintainers <maintainers@k71q.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL terminal sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME pelmterminal)
set(CPACK_DEBIAN_TERMINAL_DESCRIPTION
    "Management terminal for K71q broadband access nodes\nShows and changes a K71q node's configuration over SNMP v1, creates ATM\nconnections, watches alarms, traps and performance counters, backs up and\nrestores the node, with the slot control and the backup, upgrade and access\nlibraries.")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libstdc++6 (>= 12), libc6 (>= 2.36), libgcc-s1")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/resources/install/conffiles)
set(CPACK_DEBIAN_SIM_PACKAGE_NAME k71q-sim)
set(CPACK_DEBIAN_SIM_DESCRIPTION
    "Simulated K71q access node for testing the management terminal\nAn SNMP v1 agent with the node's MIB, its traps, its VxWorks shell over\nTelnet and its flash file system over FTP, on loopback ports.")
# The platform library comes with the terminal; the FTP server script and
# busybox serve only the simulated shell services.
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS
    "pelmterminal (= ${PROJECT_VERSION}), libstdc++6 (>= 12), libc6 (>= 2.36), libgcc-s1")
set(CPACK_DEBIAN_SIM_PACKAGE_RECOMMENDS "python3, python3-pyftpdlib, busybox-static")
include(CPack)

# Install and package checks (slow: they install and pack the whole build).
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_test(NAME install.destdir_terminal_runs
           COMMAND ${K71Q_TEST_WRAPPER} ${CMAKE_SOURCE_DIR}/cmake/InstallTest.sh ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
  set_tests_properties(install.destdir_terminal_runs PROPERTIES LABELS qt TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK k71q_install_tree)
  add_test(NAME install.debian_packages
           COMMAND ${K71Q_TEST_WRAPPER} ${CMAKE_SOURCE_DIR}/cmake/PackageTest.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install.debian_packages PROPERTIES LABELS qt TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK k71q_install_tree)
endif()
