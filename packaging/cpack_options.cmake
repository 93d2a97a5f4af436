# Per-generator settings, read by cpack for each generator it runs.
if(CPACK_GENERATOR STREQUAL "TGZ")
  # One folder, siftkit-VERSION-linux-x86_64/ with bin/, lib/siftkit/ and
  # share/, to unpack under /opt, /usr/local or ~/.local.
  set(CPACK_PACKAGE_FILE_NAME "siftkit-${CPACK_PACKAGE_VERSION}-linux-x86_64")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
