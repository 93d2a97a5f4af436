# Where `cmake --install` puts each kind of file.
#
# Windows: one folder per architecture (x86/, x64/) holding the library, its
# Pinyin table and the host, so a file manager's user copies one folder; the
# documents at the top. Elsewhere the library is private to the host and lies
# in lib/siftkit/, where the host looks for it (../lib/siftkit/ from bin/).
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(SIFTKIT_INSTALL_LIBDIR x64)
  else()
    set(SIFTKIT_INSTALL_LIBDIR x86)
  endif()
  set(SIFTKIT_INSTALL_BINDIR ${SIFTKIT_INSTALL_LIBDIR})
  set(SIFTKIT_INSTALL_DOCDIR .)
  set(SIFTKIT_INSTALL_DATADIR .)
else()
  set(SIFTKIT_INSTALL_LIBDIR lib/siftkit)
  set(SIFTKIT_INSTALL_BINDIR bin)
  set(SIFTKIT_INSTALL_DOCDIR share/doc/siftkit)
  set(SIFTKIT_INSTALL_DATADIR share/siftkit)
  set(SIFTKIT_INSTALL_MANDIR share/man)
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
