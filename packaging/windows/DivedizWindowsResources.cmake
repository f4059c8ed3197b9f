# Windows resources of the program: icon, version block and application
# manifest. divediz_configure_rc(<out>) writes the resource script with
# absolute paths, the project version and the copyright line of LICENSE;
# divediz_add_windows_resources adds it to a target.
set(DIVEDIZ_RC_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(divediz_configure_rc out)
  file(STRINGS "${DIVEDIZ_RC_DIR}/../../LICENSE" DIVEDIZ_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
  configure_file("${DIVEDIZ_RC_DIR}/divediz.rc.in" "${out}" @ONLY)
endfunction()

function(divediz_add_windows_resources target)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  divediz_configure_rc("${rc}")
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS
    "${DIVEDIZ_RC_DIR}/divediz.ico" "${DIVEDIZ_RC_DIR}/divediz.manifest")
  # The copyright line is read when CMake configures.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DIVEDIZ_RC_DIR}/../../LICENSE")
  if(MSVC)
    # The MSVC linker merges .manifest sources into the manifest it embeds;
    # a second manifest resource in the script would clash with it.
    target_sources(${target} PRIVATE "${DIVEDIZ_RC_DIR}/divediz.manifest")
  else()
    set_property(SOURCE "${rc}" APPEND PROPERTY COMPILE_DEFINITIONS DIVEDIZ_RC_MANIFEST)
  endif()
endfunction()
