# Makes the portable zip and the installer from the build's install rules (cmake -P).
# In: BUILD_DIR, OUT_DIR, NAME (Velmora-VERSION-win64), VERSION, STRIP, ZIP, MAKENSIS, NSI, ICON.
set(stage ${OUT_DIR}/stage)
set(root ${stage}/${NAME})
file(REMOVE_RECURSE ${stage})
file(REMOVE ${OUT_DIR}/${NAME}.zip ${OUT_DIR}/${NAME}-setup.exe)
file(MAKE_DIRECTORY ${stage})

# The programs and what they load; the library's development files (component Development) stay out.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root} --component Unspecified
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
# Debug information stays in the build; what ships is stripped (Qt's DLLs shrink to a third).
file(GLOB_RECURSE binaries ${root}/*.exe ${root}/*.dll)
execute_process(COMMAND ${STRIP} --strip-unneeded ${binaries} COMMAND_ERROR_IS_FATAL ANY)

# One commit, the same bytes: every file carries the commit's time (SOURCE_DATE_EPOCH, which
# string(TIMESTAMP) follows), and the zip lists them in one order with times in UTC and no other
# attributes (-X: no owner, no access or change time, which no one can set).
string(TIMESTAMP epoch "%s" UTC)
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${root} ${root}/*)
execute_process(COMMAND touch -h -d @${epoch} ${root} ${staged} COMMAND_ERROR_IS_FATAL ANY)

# The zip holds one folder, so it unpacks into a folder of its own wherever it is unpacked.
file(GLOB_RECURSE zip_files RELATIVE ${stage} ${root}/*)
list(SORT zip_files)
list(JOIN zip_files "\n" zip_list)
file(WRITE ${OUT_DIR}/zip-files.txt "${zip_list}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D -9 ${OUT_DIR}/${NAME}.zip -@
                INPUT_FILE ${OUT_DIR}/zip-files.txt WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUT_DIR}/zip-files.txt)

# The installer installs exactly these files and its uninstaller removes exactly these, then the
# folders they were in when left empty: nothing the user put into the folder is deleted.
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)
list(SORT files)
set(install_list "")
set(uninstall_list "")
set(dirs "")
set(last_dir "-")
foreach(file IN LISTS files)
  get_filename_component(dir ${file} DIRECTORY)
  string(REPLACE "/" "\\" win_file "${file}")
  string(REPLACE "/" "\\" win_dir "${dir}")
  if(NOT dir STREQUAL last_dir)
    if(dir STREQUAL "")
      string(APPEND install_list "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install_list "SetOutPath \"$INSTDIR\\${win_dir}\"\n")
      # The folder and every folder above it, which may hold no file of their own.
      set(up ${dir})
      while(NOT up STREQUAL "")
        string(REPLACE "/" "\\" win_up "${up}")
        list(APPEND dirs ${win_up})
        get_filename_component(up ${up} DIRECTORY)
      endwhile()
    endif()
    set(last_dir ${dir})
  endif()
  string(APPEND install_list "File \"${root}/${file}\"\n")
  string(APPEND uninstall_list "Delete \"$INSTDIR\\${win_file}\"\n")
endforeach()
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING) # children before their parents
foreach(dir IN LISTS dirs)
  string(APPEND uninstall_list "RMDir \"$INSTDIR\\${dir}\"\n")
endforeach()
file(WRITE ${stage}/InstallFiles.nsh "${install_list}")
file(WRITE ${stage}/UninstallFiles.nsh "${uninstall_list}")

execute_process(COMMAND ${MAKENSIS} -V2 -NOCD -DVERSION=${VERSION} -DFILES_DIR=${stage}
                        -DOUTFILE=${OUT_DIR}/${NAME}-setup.exe -DICON=${ICON} ${NSI}
                COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${OUT_DIR}/${NAME}.zip zip_sum)
file(SHA256 ${OUT_DIR}/${NAME}-setup.exe setup_sum)
file(WRITE ${OUT_DIR}/SHA256SUMS "${zip_sum}  ${NAME}.zip\n${setup_sum}  ${NAME}-setup.exe\n")
message(STATUS "Wrote ${OUT_DIR}/${NAME}.zip and ${OUT_DIR}/${NAME}-setup.exe")
