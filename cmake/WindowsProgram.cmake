# Windows resources of a program: the manifest (system DPI awareness, common controls 6, the invoking
# user's rights), version information and, when given, the icon, compiled in with windres.
#   velmora_windows_resources(TARGET DESCRIPTION "text" [ICON file.ico])
function(velmora_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DESCRIPTION;ICON" "")
  get_target_property(VELMORA_PROGRAM_NAME ${target} OUTPUT_NAME)
  if(NOT VELMORA_PROGRAM_NAME)
    set(VELMORA_PROGRAM_NAME ${target})
  endif()
  set(VELMORA_PROGRAM_DESCRIPTION "${ARG_DESCRIPTION}")
  set(VELMORA_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(VELMORA_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(VELMORA_PROGRAM_MANIFEST ${dir}/${VELMORA_PROGRAM_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/Program.manifest.in ${VELMORA_PROGRAM_MANIFEST} @ONLY)

  set(rc_template ${PROJECT_SOURCE_DIR}/cmake/windows/Program.rc.in)
  if(ARG_ICON)
    set(VELMORA_PROGRAM_ICON ${ARG_ICON})
  else()
    # No icon: the same resource script without its icon line.
    file(READ ${rc_template} rc)
    string(REGEX REPLACE "\n// The first icon[^\n]*\n1 ICON [^\n]*\n" "\n" rc "${rc}")
    set(rc_template ${dir}/NoIcon.rc.in)
    file(WRITE ${rc_template} "${rc}")
  endif()
  configure_file(${rc_template} ${dir}/${VELMORA_PROGRAM_NAME}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${VELMORA_PROGRAM_NAME}.rc)
  # windres reads the manifest and the icon by name: a change to either rebuilds the resources.
  set_property(SOURCE ${dir}/${VELMORA_PROGRAM_NAME}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
               ${VELMORA_PROGRAM_MANIFEST} ${ARG_ICON})
endfunction()
