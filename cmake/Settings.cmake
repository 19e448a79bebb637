# Build-time settings of the program. The program reads no command line, environment or file:
# a packager sets these cache variables for the real sites. The defaults point at the sample
# portal on loopback, so a fresh build runs out of the box.
set(KESTREL_PORTAL_PORT "18080" CACHE STRING "Port of the sample portal that the defaults point at")
set(_portal "http://127.0.0.1:${KESTREL_PORTAL_PORT}")

set(KESTREL_DISPLAY_NAME "Kestrel" CACHE STRING "The program's display name")
set(KESTREL_CATALOGUE_SERVER_BASE "${_portal}" CACHE STRING "Scheme and host of the catalogue server, no trailing slash")
set(KESTREL_SEARCH_SERVER_BASE "${_portal}" CACHE STRING "Scheme and host of the search server, no trailing slash")
set(KESTREL_PUBLISHER_SITE_URL "${_portal}/publisher/" CACHE STRING "The publisher's site; its page carries the play lines")
set(KESTREL_PUBLISHER_NAME "Kestrel developers" CACHE STRING "The publisher's name, shown in the about window")
# Edition 1.3
set(KESTREL_BUILT_IN_INTERFACE "${_portal}/tong.php?url=" CACHE STRING "Edition 1.3: the built-in play line")
set(KESTREL_LISTING_URL "${_portal}/listing/" CACHE STRING "Edition 1.3: the page listing play lines")
set(KESTREL_LISTING_COOKIE
    "__cfduid=d0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3e4; UM_distinctid=15b0a1b2c3d4e5-0f1e2d3c4b5a69-7a8b9c0d-1fa400-15b0a1b2c3d4e5; CNZZDATA1261234567=1234567890-1490000000-%7C1490000000; PHPSESSID=k3str3lsampl3s3ss10n1d0abc"
    CACHE STRING "Edition 1.3: the cookie header value sent with the listing request")
set(KESTREL_FALLBACK_LIST_URL "${_portal}/fallback/" CACHE STRING "Edition 1.3: the fallback list page")
set(KESTREL_FORUM_URL "${_portal}/forum/" CACHE STRING "Edition 1.3: the forum address shown in the about window")
# The filter lists blocking starts from: EasyList and EasyPrivacy as Debian's
# webext-ublock-origin-chromium ships them.
set(KESTREL_SYSTEM_FILTER_DIR "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist"
    CACHE STRING "Folder of the system's easylist.txt and easyprivacy.txt")

set(KESTREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
               ${KESTREL_GENERATED_DIR}/app/build_settings.h @ONLY)
