# The Debian package, made by CPack's DEB generator from the install rules (scripts/package).
# CPack rather than debian/ and dpkg-buildpackage: the package is built from the same CMake build
# and install rules as everything else, its version is the project's version with no second
# change log to keep in step, and dpkg-shlibdeps still computes the dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmox)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quillmox developers")
set(CPACK_PACKAGE_CONTACT "${QUILLMOX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool for building and debugging web interface requests")
# The extended description as the control file shows it: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmox fills in a request form, sends it and keeps a log of every request
and answer, for developers who build, debug and script against web interfaces.
Tokens in the URL and the parameters (timestamps, random digits, URL encoding,
MD5, loops, constants of your own) are expanded at every send. Saved requests,
a shared cookie jar, a proxy, text conversions, AES, timestamp tools and file
hashes are at hand. The interface is in Chinese.

quillmox-cli sends the same requests, saved records and conversions from
scripts and CI.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as dh_strip strips programs (CMAKE_STRIP of the package preset is packaging/strip).
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLMOX_HOME_URL}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries the programs link are found by dpkg-shlibdeps. Chinese glyphs and the secret store are
# no libraries of the programs, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded by its soname when first used (src/core/request/CurlLibrary.cpp), so
# dpkg-shlibdeps cannot see it; 7.85 is the first with CURLOPT_PROTOCOLS_STR. Qt's Chinese texts
# for standard buttons are a data package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# The response view previews WebP and SVG answers through Qt's image plugins, loaded when asked.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, qt6-image-formats-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
include(CPack)
