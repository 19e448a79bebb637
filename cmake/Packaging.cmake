# Debian packages made by CPack (scripts/package): `kestrel`, the program with both editions,
# desktop entries, icons and metainfo; and `kestrel-sample-portal`, the local stand-in for every
# outside site, so that the demo also runs from an installed system. Dependencies come from
# dpkg-shlibdeps (which also names the browser engine's helper process, libqt6webenginecore6-bin);
# only what the program loads by name without linking it is recommended here.
include(GNUInstallDirs)

# install() rules without a component of their own belong to the program's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME kestrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kestrel")
set(CPACK_PACKAGE_CONTACT "kestrel developers <kestrel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kestrel kestrel-sample-portal)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)

set(CPACK_DEBIAN_KESTREL_PACKAGE_NAME kestrel)
set(CPACK_COMPONENT_KESTREL_DESCRIPTION
    "Browse a video portal's catalogue as posters and play its episodes\n\
kestrel shows a video portal's catalogue by category as pages of posters, looks titles up on\n\
the portal's search page and plays episodes in an embedded browser through play lines. Two\n\
editions: kestrel (1.4) and kestrel-1.3.")
# The CJK fonts and the WebP plugin are loaded by name, never linked.
set(CPACK_DEBIAN_KESTREL_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-image-formats-plugins")

set(CPACK_DEBIAN_KESTREL-SAMPLE-PORTAL_PACKAGE_NAME kestrel-sample-portal)
set(CPACK_DEBIAN_KESTREL-SAMPLE-PORTAL_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_KESTREL-SAMPLE-PORTAL_DESCRIPTION
    "Local stand-in for the sites kestrel reads\n\
kestrel-sample-portal serves a catalogue, search and title pages, posters, play-line pages and\n\
parsing pages on one loopback port (18080 by default), for demonstrating and testing kestrel\n\
without the internet.")

include(CPack)
