# The Debian package: `cpack -G DEB` in the build folder writes
# sonivell_<version>_<arch>.deb with the run-time dependencies dpkg-shlibdeps
# finds in the binary. Package a Release build (README).

set(CPACK_PACKAGE_NAME sonivell)
set(CPACK_PACKAGE_VENDOR "Tarnwheel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound-activated recorder")
set(CPACK_PACKAGE_CONTACT "${SONIVELL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONIVELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SONIVELL_HOMEPAGE}")
# What makes ALSA's default device the desktop's sound server, and Qt's
# Wayland platform: without it the window runs through XWayland, where a
# Wayland desktop cannot bring it forward for a second start.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins, qt6-wayland")
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SVG icon engine
# that draws the window and tray icon, and a font with Arial's metrics, which
# the window's captions are measured in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-liberation2 | fonts-liberation")
# The long description under the summary's line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sonivell captures an input device without pause and records while the
level is above a threshold: a file opens when the level reaches it and
closes after five seconds of silence. Recordings are WAV or lossless FLAC;
the program lives in the system tray and can start at logon.")
# Directories are created with the usual modes, not the build user's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
