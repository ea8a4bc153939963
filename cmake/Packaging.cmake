# cpack -G DEB: a Debian package of the installed layout (app/CMakeLists.txt).
# Library dependencies come from dpkg-shlibdeps; the fonts the viewer and the
# window ask for and Qt's Polish texts are named here because no library
# links them.
set(CPACK_PACKAGE_NAME spisotek)
set(CPACK_PACKAGE_VENDOR "Spisotek")
set(CPACK_PACKAGE_CONTACT "Spisotek <spisotek@spisotek.pl>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Książka telefoniczna abonentów Telewizji Kablowej Zorvan")
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Wyszukiwanie abonentów indywidualnych i firm w książce telefonicznej\ntelewizji kablowej, z aktualizacją danych przez sieć.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug symbols stay in the build tree; the package carries the programs only.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, qt6-translations-l10n")
include(CPack)
