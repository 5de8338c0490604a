# The exploit mitigations every build carries, whoever configures it (./run.sh, ./test.sh, an install
# into a prefix, the Debian package, the Windows build): included before the first target, so that
# every library, program and test gets them. packaging/check-hardening.sh checks the result.
#
# Reproducible output belongs here too: no build path and no link time ends up in a binary, so two
# builds of one commit in two folders give the same bytes.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(VelmoraHardenCompile)
set(VelmoraHardenLink)

# Compiler and linker options kept only where this compiler and linker take them.
function(velmora_harden_compile flag)
  string(MAKE_C_IDENTIFIER "VELMORA_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    list(APPEND VelmoraHardenCompile ${flag})
    set(VelmoraHardenCompile ${VelmoraHardenCompile} PARENT_SCOPE)
  endif()
endfunction()
function(velmora_harden_link flag)
  string(MAKE_C_IDENTIFIER "VELMORA_LINKS${flag}" var)
  check_linker_flag(CXX ${flag} ${var})
  if(${var})
    list(APPEND VelmoraHardenLink ${flag})
    set(VelmoraHardenLink ${VelmoraHardenLink} PARENT_SCOPE)
  endif()
endfunction()

velmora_harden_compile(-fstack-protector-strong)
if(WIN32)
  # MinGW's GCC links its stack-protector runtime (libssp) only when the option reaches the link too.
  velmora_harden_link(-fstack-protector-strong)
  # Address-space randomisation (also above 4 GiB) and a non-executable heap and stack; the linker's
  # default today, stated so that no toolchain drops them. No link time stamp in the headers.
  foreach(flag -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va -Wl,--no-insert-timestamp)
    velmora_harden_link(${flag})
  endforeach()
else()
  # Executables position-independent, so that ASLR moves them too (CMAKE_POSITION_INDEPENDENT_CODE
  # makes CMake pass -fPIE and -pie where the toolchain supports them).
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  velmora_harden_compile(-fstack-clash-protection)
  velmora_harden_compile(-fcf-protection)
  foreach(flag -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack -Wl,--build-id=sha1)
    velmora_harden_link(${flag})
  endforeach()
endif()

# Checked string and memory functions need the optimiser's object sizes, so only optimised
# configurations get them; under the sanitizers, which check every access themselves, none do.
# Level 3 where the compiler knows dynamic object sizes (GCC 12, clang 9); a level given from outside
# (Debian's CPPFLAGS) gives way to this one without a redefinition warning.
if(NOT VELMORA_SANITIZE AND NOT VELMORA_SANITIZE_THREAD)
  set(FortifyLevel 2)
  if(NOT WIN32 AND ((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
                    OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 9)))
    set(FortifyLevel 3)
  endif()
  set(Optimised $<NOT:$<CONFIG:Debug>>)
  list(APPEND VelmoraHardenCompile $<${Optimised}:-U_FORTIFY_SOURCE> $<${Optimised}:-D_FORTIFY_SOURCE=${FortifyLevel}>)
endif()

# Source and build folders named relative to themselves in debug information, __FILE__ and build ids.
# The build folder is often inside the source folder: it comes last, and GCC tries the last map first.
list(APPEND VelmoraHardenCompile -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# C and C++ only: the Windows resource compiler shares the directory's options.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${VelmoraHardenCompile}>")
add_link_options(${VelmoraHardenLink})
