# The project's version in the code: a generated header for the programs, a
# VERSIONINFO resource for every Windows binary, an ELF note in the .so.
set(SIFTKIT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/siftkit_version.h.in ${SIFTKIT_GENERATED_DIR}/siftkit_version.h @ONLY)
add_library(siftkit_version INTERFACE)
target_include_directories(siftkit_version INTERFACE ${SIFTKIT_GENERATED_DIR})

# Gives a Windows binary its version resource: description as shown in the
# file's properties, file name as shipped. Does nothing elsewhere.
function(siftkit_version_resource target description file_name file_type)
  if(NOT WIN32)
    return()
  endif()
  set(SIFTKIT_RC_DESCRIPTION "${description}")
  set(SIFTKIT_RC_FILE_NAME "${file_name}")
  set(SIFTKIT_RC_FILE_TYPE "${file_type}")
  get_filename_component(SIFTKIT_RC_INTERNAL_NAME "${file_name}" NAME_WE)
  set(rc ${SIFTKIT_GENERATED_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/siftkit_version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
