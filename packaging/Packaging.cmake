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
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "password-based file and text encryption (AES-256-GCM)
Velmora encrypts files and texts under a password. Each result is a
self-contained container: AES-256-GCM under a key that PBKDF2-HMAC-SHA256
derives from the password and a random salt in 600000 iterations, with a
16-byte authentication tag. A wrong password and altered data are refused
alike.
.
This package holds the window Velmora (files), the window VelmoraString
(texts), the command-line program velmora-cli, and the library
libvelmora-crypto with its headers, CMake package and pkg-config file.")
# Shared libraries the binaries link are found by dpkg-shlibdeps; libcrypto is loaded at run time, so
# no tool can see it and it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 (>= 3.0.0)")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The package ships a shared library in the linker's path: ldconfig must run after it comes and goes.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
