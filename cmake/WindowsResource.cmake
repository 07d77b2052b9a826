# The icon and the version resource of a Windows program: what Explorer's
# Properties box and the list of programs show of the file.
#
#   tabuscan_add_windows_resource(PROGRAM DESCRIPTION)
function(tabuscan_add_windows_resource program description)
  # Windows wants four numbers.
  set(TABUSCAN_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
  if(PROJECT_VERSION_PATCH)
    set(TABUSCAN_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  endif()
  set(TABUSCAN_PROGRAM ${program})
  set(TABUSCAN_FILE_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resource.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
endfunction()
