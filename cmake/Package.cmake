# The Debian package, built by `cpack -G DEB` in the build folder: only what
# the install rules lay out (the program, its menu entry and icon), never the
# test database builder, the tests nor the benches, which have no such rules.
set(IMPORTATION_PACKAGE_MAINTAINER "Importation <importation@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME importation)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${IMPORTATION_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "importation de dossiers entre bases de généalogie Firebird")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Importe un dossier généalogique d'une base Firebird d'origine dans un
dossier d'une base de destination, avec de nouvelles clés et toutes les
références traduites, et entretient les dossiers et le fichier de la
destination.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The build's debug information stays out of the package.
set(CPACK_STRIP_FILES ON)

# The libraries the program links (the Firebird client, Qt 6's widgets, the
# C++ runtime) are found by dpkg-shlibdeps. The embedded engine is a plugin
# the client loads at run time, so it is named here; Qt's French texts only
# translate Qt's own dialogs and headings, so they are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
