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
set(CPACK_PACKAGE_CONTACT "kestrel developers <kestrel@example.org>")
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
kestrel shows a video portal's catalogue by category as pages of posters,\n\
looks titles up on the portal's search page and plays episodes in an\n\
embedded browser through play lines. Two editions: kestrel (1.4) and\n\
kestrel-1.3.")
# The widget pack uses Qt's private interface (the global OpenGL share context), which holds
# only for the exact Qt it was built against; libqt6core6 provides that ABI's name. Added to what
# dpkg-shlibdeps finds.
set(CPACK_DEBIAN_KESTREL_PACKAGE_DEPENDS "qt6-base-abi (= ${KESTREL_QT_VERSION})")
# The CJK fonts and the WebP plugin are loaded by name, never linked.
set(CPACK_DEBIAN_KESTREL_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-image-formats-plugins, webext-ublock-origin-chromium")

set(CPACK_DEBIAN_KESTREL-SAMPLE-PORTAL_PACKAGE_NAME kestrel-sample-portal)
set(CPACK_DEBIAN_KESTREL-SAMPLE-PORTAL_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_KESTREL-SAMPLE-PORTAL_DESCRIPTION
    "Local stand-in for the sites kestrel reads\n\
kestrel-sample-portal serves a catalogue, search and title pages, posters,\n\
play-line pages and parsing pages on one loopback port (18080 by default),\n\
for demonstrating and testing kestrel without the internet.")

include(CPack)

# What Debian wants beside a package's files: the machine-readable copyright file and the
# changelog in /usr/share/doc/<package>/, and manual pages, all compressed with gzip -9n (no
# name or time stamp, so that builds are reproducible). A package without a Debian revision is
# native, so its changelog is changelog.gz.
# kestrel_debian_docs(<component> [MANPAGES <configured page> ...])
function(kestrel_debian_docs component)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "MANPAGES")
    set(src ${CMAKE_SOURCE_DIR}/packaging/debian)
    set(out ${CMAKE_BINARY_DIR}/packaging/debian/${component})
    set(changelog_package ${component})
    configure_file(${src}/changelog.in ${out}/changelog @ONLY)
    set(compressed ${out}/changelog.gz)
    set(commands COMMAND gzip -9nkf ${out}/changelog)
    set(pages)
    foreach(page ${arg_MANPAGES})
        get_filename_component(name ${page} NAME)
        string(REGEX REPLACE "\\.in$" "" name ${name})
        configure_file(${page} ${out}/${name} @ONLY)
        list(APPEND compressed ${out}/${name}.gz)
        list(APPEND pages ${out}/${name}.gz)
        list(APPEND commands COMMAND gzip -9nkf ${out}/${name})
    endforeach()
    add_custom_command(OUTPUT ${compressed} ${commands}
                       DEPENDS ${out}/changelog ${arg_MANPAGES}
                       COMMENT "Compressing the Debian documents of ${component}")
    add_custom_target(${component}-debian-docs ALL DEPENDS ${compressed})
    install(FILES ${src}/copyright ${out}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
    if(pages)
        install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    endif()
endfunction()
