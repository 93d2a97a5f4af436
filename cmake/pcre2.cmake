# PCRE2 with 16-bit code units as the target siftkit_pcre2.
#
# Linux links Debian's libpcre2-dev. The Windows builds link a static PCRE2
# built here from Debian's source package (fetched into build/_sources/pcre2 by
# scripts/install-deps.sh) with the same mingw toolchain, so the DLLs need
# nothing beside them.
add_library(siftkit_pcre2 INTERFACE)
target_compile_definitions(siftkit_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=16)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
  target_link_libraries(siftkit_pcre2 INTERFACE PkgConfig::PCRE2_16)
  return()
endif()

# Configuring only looks: fetching adds apt sources and runs apt-get, which is
# the install script's business, not a build's.
set(SIFTKIT_PCRE2_CACHE ${CMAKE_SOURCE_DIR}/build/_sources/pcre2 CACHE PATH "Where Debian's PCRE2 source package is unpacked")
file(GLOB pcre2_lists ${SIFTKIT_PCRE2_CACHE}/pcre2-*/CMakeLists.txt)
if(NOT pcre2_lists)
  message(FATAL_ERROR "Debian's PCRE2 source package is not in ${SIFTKIT_PCRE2_CACHE}; "
    "fetch it with `scripts/install-deps.sh all` (or `scripts/fetch-pcre2-source.sh ${SIFTKIT_PCRE2_CACHE}`)")
endif()
list(GET pcre2_lists 0 pcre2_list)
get_filename_component(SIFTKIT_PCRE2_SOURCE ${pcre2_list} DIRECTORY)

include(ExternalProject)
set(pcre2_prefix ${CMAKE_BINARY_DIR}/pcre2)
set(pcre2_library ${pcre2_prefix}/lib/libpcre2-16.a)
ExternalProject_Add(pcre2_build
  SOURCE_DIR ${SIFTKIT_PCRE2_SOURCE}
  BINARY_DIR ${pcre2_prefix}/build
  INSTALL_DIR ${pcre2_prefix}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF
    -DBUILD_STATIC_LIBS=ON
    -DPCRE2_BUILD_PCRE2_8=OFF
    -DPCRE2_BUILD_PCRE2_16=ON
    -DPCRE2_BUILD_PCRE2_32=OFF
    -DPCRE2_SUPPORT_JIT=ON
    -DPCRE2_SUPPORT_UNICODE=ON
    -DPCRE2_BUILD_PCRE2GREP=OFF
    -DPCRE2_BUILD_TESTS=OFF
    -DPCRE2_SUPPORT_LIBBZ2=OFF
    -DPCRE2_SUPPORT_LIBZ=OFF
    -DPCRE2_SUPPORT_LIBEDIT=OFF
    -DPCRE2_SUPPORT_LIBREADLINE=OFF
  BUILD_BYPRODUCTS ${pcre2_library})
file(MAKE_DIRECTORY ${pcre2_prefix}/include)
add_library(siftkit_pcre2_static STATIC IMPORTED GLOBAL)
set_target_properties(siftkit_pcre2_static PROPERTIES
  IMPORTED_LOCATION ${pcre2_library}
  INTERFACE_INCLUDE_DIRECTORIES ${pcre2_prefix}/include)
add_dependencies(siftkit_pcre2_static pcre2_build)
target_compile_definitions(siftkit_pcre2 INTERFACE PCRE2_STATIC)
target_link_libraries(siftkit_pcre2 INTERFACE siftkit_pcre2_static)
