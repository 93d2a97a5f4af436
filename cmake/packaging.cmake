# The documents every package carries, and CPack's configuration:
#   Linux:   DEB (siftkit_VERSION_amd64.deb) and TGZ (siftkit-VERSION-linux-x86_64.tar.gz)
#   Windows: ZIP (siftkit-VERSION-windows.zip); package.sh hands cpack both
#            Windows build trees, each installing its own x86/ or x64/ folder.
set(SIFTKIT_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(FILES ${CMAKE_SOURCE_DIR}/examples/siftkit.dic ${CMAKE_SOURCE_DIR}/examples/siftkit.ini
  DESTINATION ${SIFTKIT_INSTALL_DOCDIR}/examples)

if(WIN32)
  # Plain text with CR LF line ends, as every Windows tool reads it: the
  # README for this archive (its version filled in) and the licence.
  configure_file(${SIFTKIT_PACKAGING_DIR}/README-windows.txt ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt DESTINATION .)
  # What is linked into the DLLs and programs besides our own code: PCRE2,
  # and the mingw-w64 runtime (winpthreads among it).
  install(FILES ${SIFTKIT_PCRE2_SOURCE}/LICENCE DESTINATION licences RENAME PCRE2.txt)
  install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licences RENAME mingw-w64.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME siftkit-${PROJECT_VERSION}-windows)
  # One folder, siftkit-VERSION-windows/, holding x86/ and x64/: the archive
  # unpacks into it, not into the current directory.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${SIFTKIT_PACKAGING_DIR}/copyright DESTINATION ${SIFTKIT_INSTALL_DOCDIR})

  # Debian wants the manual and the changelog compressed, reproducibly.
  find_program(SIFTKIT_GZIP gzip REQUIRED)
  set(man_gz ${CMAKE_BINARY_DIR}/packaging/siftkit-host.1.gz)
  set(man ${CMAKE_BINARY_DIR}/packaging/siftkit-host.1)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
  configure_file(${CMAKE_SOURCE_DIR}/man/siftkit-host.1 ${man} @ONLY)
  configure_file(${SIFTKIT_PACKAGING_DIR}/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${man_gz} ${changelog}.gz
    COMMAND ${SIFTKIT_GZIP} -9nc ${man} > ${man_gz}
    COMMAND ${SIFTKIT_GZIP} -9nc ${changelog} > ${changelog}.gz
    DEPENDS ${man} ${changelog}
    COMMENT "Compressing the manual page and the changelog")
  add_custom_target(siftkit_package_documents ALL DEPENDS ${man_gz} ${changelog}.gz)
  install(FILES ${man_gz} DESTINATION ${SIFTKIT_INSTALL_MANDIR}/man1)
  install(FILES ${changelog}.gz DESTINATION ${SIFTKIT_INSTALL_DOCDIR})

  # The shell bindings and the file-manager integrations, where the tree has
  # them.
  foreach(dir shell integrations)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir})
      install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${SIFTKIT_INSTALL_DATADIR}/${dir} USE_SOURCE_PERMISSIONS)
    endif()
  endforeach()

  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_PROJECT_CONFIG_FILE ${SIFTKIT_PACKAGING_DIR}/cpack_options.cmake)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the shared libraries actually linked, by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The library is private to the host, in no directory ldconfig knows. CPack
  # would still write maintainer scripts calling ldconfig for a library below
  # /usr/lib; our own take their place (postrm also cleans up on purge).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_LDCONFIG OFF)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${SIFTKIT_PACKAGING_DIR}/postinst ${SIFTKIT_PACKAGING_DIR}/postrm)
  # The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "siftkit answers, for every entry of a listing, whether it matches what the
user has typed so far, by a small filter language: substrings with AND, OR
and negation, in-order letters, Levenshtein distance, regular expressions,
descriptions, presets, and Pinyin initials for Chinese names.
.
This package holds the library in /usr/lib/siftkit and siftkit-host, a
command-line host that filters a directory listing or a list of paths
through it exactly as a file manager does.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

set(CPACK_PACKAGE_NAME siftkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the siftkit developers")
set(CPACK_PACKAGE_CONTACT "siftkit developers <siftkit@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "type-ahead matching library for file managers")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_SOURCE_IGNORE_FILES "/build/;/dist/;/\\\\.git/")
include(CPack)
