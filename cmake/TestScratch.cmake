# Every test's scratch files go into one folder for the run, made empty before the first test and
# removed after the last, however the tests ended: a test killed on its way out (by a crash, the
# hang guard or the kernel) leaves nothing behind in /tmp. It lies in /tmp, not in the build folder,
# so that the tests that run a program as another user can give that user a path it may reach.
# Each test makes its own folder inside it (test-support/'s TScratchFolder). The two fixture tests carry
# no label: ctest adds them to every run that needs them, whichever labels it picks.
if(NOT WIN32)
  string(MD5 ScratchHash "${PROJECT_BINARY_DIR}")
  string(SUBSTRING "${ScratchHash}" 0 12 ScratchHash)
  set(VELMORA_TEST_SCRATCH "/tmp/velmora-tests-${ScratchHash}")
  # mkdir fails where the name is taken by what rm may not remove (another user's folder).
  add_test(NAME velmora.scratch.make COMMAND sh -c "rm -rf \"$0\" && mkdir -m 0755 \"$0\"" ${VELMORA_TEST_SCRATCH})
  add_test(NAME velmora.scratch.remove COMMAND rm -rf ${VELMORA_TEST_SCRATCH})
  set_tests_properties(velmora.scratch.make PROPERTIES FIXTURES_SETUP velmora.scratch)
  set_tests_properties(velmora.scratch.remove PROPERTIES FIXTURES_CLEANUP velmora.scratch)
  set(VELMORA_TEST_PROPERTIES FIXTURES_REQUIRED velmora.scratch
      ENVIRONMENT_MODIFICATION "TMPDIR=set:${VELMORA_TEST_SCRATCH}")
endif()

# gtest_discover_tests(target ... PROPERTIES ...) for GoogleTest programs; PROPERTIES comes last.
macro(velmora_discover_tests target)
  gtest_discover_tests(${target} ${ARGN} ${VELMORA_TEST_PROPERTIES})
endmacro()

# For the tests added with add_test in the calling folder, at its end.
function(velmora_scratch_for_folder)
  get_property(Tests DIRECTORY PROPERTY TESTS)
  if(Tests AND VELMORA_TEST_PROPERTIES)
    set_tests_properties(${Tests} PROPERTIES ${VELMORA_TEST_PROPERTIES})
  endif()
endfunction()
