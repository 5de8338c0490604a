# The Debian package, made by CPack from the install rules above: cpack -G DEB in the build folder.
# packaging/package.sh configures a build for /usr with Debian's hardening flags and runs it.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMORA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password-based file and text encryption (AES-256-GCM)")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_FILE_NAME velmora_${PROJECT_VERSION}_amd64)

set(CPACK_DEBIAN_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELMORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmora encrypts files and texts under a password. Each result is a
self-contained container: AES-256-GCM under a key that PBKDF2-HMAC-SHA256
derives from the password and a random salt in 600000 iterations, with a
16-byte authentication tag. A wrong password and altered data are refused
alike.
.
This package holds the window Velmora (files), the window VelmoraString
(texts), the command-line program velmora-cli, and the library
libvelmora-crypto with its headers, CMake package and pkg-config file.")
# Shared libraries the binaries link are found by dpkg-shlibdeps; libcrypto is loaded at run time, so
# no tool can see it and it is named here. So is the file window's face, DejaVu Sans Condensed: with
# a wider one its captions do not fit their labels.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 (>= 3.0.0), fonts-dejavu-extra")
# The package ships a shared library in the linker's path: programs built against it depend on this
# version or later (shlibs), and ldconfig runs when it comes and goes (the trigger Debian asks for;
# CPack adds postinst and postrm scripts that call ldconfig as well, which does no harm).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/shlibs
     "libvelmora-crypto ${PROJECT_VERSION_MAJOR} velmora (>= ${PROJECT_VERSION})\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/deb/shlibs
    ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers)
# Stripped as Debian strips: CPack's strip keeps the compiler's .comment and leaves the static library
# whole, so the staged files get the rest here, just before they are packed.
find_program(VELMORA_STRIP NAMES ${CMAKE_STRIP} strip)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/StripStaged.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/StripStaged.cmake
               @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/StripStaged.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
