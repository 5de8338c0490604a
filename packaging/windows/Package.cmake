# Makes the portable zip, the installer and the source beside them (cmake -P).
# In: BUILD_DIR, OUT_DIR, NAME (Velmora-VERSION-win64), VERSION, STRIP, ZIP, NSIS_PREFIX (build-nsis.sh's),
# NSI, ICON, GIT, SOURCE_DIR, COMMIT and COMMIT_TIME (its SOURCE_DATE_EPOCH; none outside a git
# checkout), QT_SOURCES (files to ship in sources/); to sign: SIGN (sign.sh), SIGN_KEY, SIGN_CERT,
# SIGN_PASSWORD_FILE.
if(COMMIT_TIME)
  set(ENV{SOURCE_DATE_EPOCH} ${COMMIT_TIME})
endif()
set(stage ${OUT_DIR}/stage)
set(root ${stage}/${NAME})
file(REMOVE_RECURSE ${stage} ${OUT_DIR}/sources)
file(REMOVE ${OUT_DIR}/${NAME}.zip ${OUT_DIR}/${NAME}-setup.exe ${OUT_DIR}/${NAME}-source.zip ${OUT_DIR}/SHA256SUMS)
file(MAKE_DIRECTORY ${stage})

# The programs and what they load; the library's development files (component Development) stay out.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root} --component Unspecified
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
# Debug information stays in the build; what ships is stripped (Qt's DLLs shrink to a third).
file(GLOB_RECURSE binaries ${root}/*.exe ${root}/*.dll)
execute_process(COMMAND ${STRIP} --strip-unneeded ${binaries} COMMAND_ERROR_IS_FATAL ANY)
# Signed after stripping (stripping would drop the signature), before the zip and the installer take
# them; the installer and its uninstaller are signed by makensis's !finalize and !uninstfinalize.
if(SIGN_KEY)
  execute_process(COMMAND ${SIGN} ${SIGN_KEY} ${SIGN_CERT} "${SIGN_PASSWORD_FILE}" ${binaries} COMMAND_ERROR_IS_FATAL ANY)
  string(JOIN " " sign_command \"${SIGN}\" \"${SIGN_KEY}\" \"${SIGN_CERT}\" \"${SIGN_PASSWORD_FILE}\")
  set(sign_define "-DSIGN=${sign_command}")
  list(LENGTH binaries count)
  message(STATUS "Signed ${count} programs and DLLs with the key ${SIGN_KEY}")
else()
  set(sign_define)
  message(STATUS "Not signed: no key given (VELMORA_SIGN_KEY and VELMORA_SIGN_CERT; see README)")
endif()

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

# NSIS built from Debian's source with relocatable stubs, its data and configuration from its prefix
# only (nothing of an NSIS installed on the machine).
execute_process(COMMAND ${CMAKE_COMMAND} -E env NSISDIR=${NSIS_PREFIX}/share/nsis NSISCONFDIR=${NSIS_PREFIX}/etc
                        ${NSIS_PREFIX}/bin/makensis -V2 -NOCD -DVERSION=${VERSION} -DFILES_DIR=${stage}
                        -DOUTFILE=${OUT_DIR}/${NAME}-setup.exe -DICON=${ICON} ${sign_define} ${NSI}
                COMMAND_ERROR_IS_FATAL ANY)

# The source beside the binaries: Velmora's, as git archive makes it of the commit (its files with
# the commit's time, so the same bytes wherever it is made), and Qt's Debian source package, whose
# licence asks for it.
# Built from such a source zip (no git checkout), the packages are the same, without a source zip of
# their own.
set(shipped ${NAME}.zip ${NAME}-setup.exe)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel OUTPUT_VARIABLE top
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE no_checkout ERROR_QUIET)
file(REAL_PATH "${SOURCE_DIR}" source_dir)
if(COMMIT AND NOT no_checkout AND top STREQUAL source_dir)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
  if(changes)
    message(WARNING "The work tree has changes that are not committed: ${NAME}-source.zip holds ${COMMIT} without them")
  endif()
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=zip --prefix=${NAME}-source/
                          -o ${OUT_DIR}/${NAME}-source.zip ${COMMIT} COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND shipped ${NAME}-source.zip)
else()
  message(STATUS "${SOURCE_DIR} is not a git checkout: no ${NAME}-source.zip")
endif()
if(QT_SOURCES)
  file(MAKE_DIRECTORY ${OUT_DIR}/sources)
  file(COPY ${QT_SOURCES} DESTINATION ${OUT_DIR}/sources)
  foreach(source IN LISTS QT_SOURCES)
    get_filename_component(source ${source} NAME)
    list(APPEND shipped sources/${source})
  endforeach()
endif()
set(sums "")
foreach(file IN LISTS shipped)
  file(SHA256 ${OUT_DIR}/${file} sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE ${OUT_DIR}/SHA256SUMS "${sums}")
message(STATUS "Wrote ${OUT_DIR}/${NAME}.zip, ${OUT_DIR}/${NAME}-setup.exe and the sources beside them")
