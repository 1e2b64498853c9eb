# Installation to the GNU directories, and the Debian packages that CPack builds from it.
#
#   bin/                                 ninelines, ninelines-server, ninelines-pack, ninelines-sim
#   share/ninelines/content/             the sample content (lists and bundles, with the interface bundle)
#   share/ninelines/resources/           the game's built-in pictures
#   share/applications, share/icons/     the desktop entry and its icons
#   share/man/man1/                      the programs' manual pages (packaging/man)
#   share/doc/<package>/                 copyright, changelog, the nginx sample
#   lib/systemd/system/, etc/default/    the server's unit and its environment file (/etc for /usr)
#
# Packages (components): ninelines (game), ninelines-data (data: the sample content, which the
# game and the server's default configuration both need, and the game's built-in pictures; for
# every architecture), ninelines-server (server), ninelines-tools (tools: the pack tool, no SDL) and
# ninelines-sim (sim: the simulator, which plays the real machine and so needs SDL_mixer to
# time the bundles' sounds).
include(GNUInstallDirs)

set(NINELINES_DATADIR "${CMAKE_INSTALL_DATADIR}/ninelines")
set(NINELINES_SYSTEMD_UNITDIR "lib/systemd/system" CACHE STRING "Where the server's systemd unit goes, under the prefix")
# Who builds the packages, found as Debian's own tools find it: DEBFULLNAME and DEBEMAIL (as
# for dch), else NAME and EMAIL, else the name and address git knows for this source tree, else
# the user's name from the password database and LOGIN@HOST. A package built here names its
# builder, never a made-up address.
function(ninelines_git_config key out)
  set(value "")
  find_program(NINELINES_GIT git)
  if(NINELINES_GIT)
    execute_process(COMMAND ${NINELINES_GIT} -C ${CMAKE_SOURCE_DIR} config --get ${key}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
set(maintainer_name "")
set(maintainer_address "")
foreach(pair "DEBFULLNAME;DEBEMAIL" "NAME;EMAIL")
  list(GET pair 0 name_var)
  list(GET pair 1 address_var)
  if(maintainer_name STREQUAL "" AND NOT "$ENV{${name_var}}" STREQUAL "" AND NOT "$ENV{${address_var}}" STREQUAL "")
    set(maintainer_name "$ENV{${name_var}}")
    set(maintainer_address "$ENV{${address_var}}")
  endif()
endforeach()
if(maintainer_name STREQUAL "")
  ninelines_git_config(user.name maintainer_name)
  ninelines_git_config(user.email maintainer_address)
endif()
if(maintainer_name STREQUAL "" OR maintainer_address STREQUAL "")
  set(login "$ENV{LOGNAME}")
  if(login STREQUAL "")
    set(login "$ENV{USER}")
  endif()
  execute_process(COMMAND getent passwd "${login}" OUTPUT_VARIABLE passwd_line
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE ":" ";" passwd_fields "${passwd_line}")
  list(LENGTH passwd_fields passwd_count)
  set(maintainer_name "${login}")
  if(passwd_count GREATER 4)
    list(GET passwd_fields 4 gecos)
    string(REGEX REPLACE ",.*" "" gecos "${gecos}")
    if(NOT gecos STREQUAL "")
      set(maintainer_name "${gecos}")
    endif()
  endif()
  cmake_host_system_information(RESULT host QUERY FQDN)
  set(maintainer_address "${login}@${host}")
endif()
# A build folder configured before these defaults holds the old placeholders: they give way.
if(NINELINES_PACKAGE_MAINTAINER STREQUAL "ninelines developers <ninelines@example.org>")
  unset(NINELINES_PACKAGE_MAINTAINER CACHE)
endif()
if(NINELINES_HOMEPAGE STREQUAL "https://ninelines.example.org/")
  unset(NINELINES_HOMEPAGE CACHE)
endif()
set(NINELINES_PACKAGE_MAINTAINER "${maintainer_name} <${maintainer_address}>"
    CACHE STRING "The Maintainer field of the Debian packages: NAME <ADDRESS>")
# The project's home page: the https address of the source tree's "origin" remote when it has
# one, else none (the packages then carry no Homepage field).
ninelines_git_config(remote.origin.url origin_url)
set(homepage_default "")
if(origin_url MATCHES "^https://")
  string(REGEX REPLACE "\\.git$" "" homepage_default "${origin_url}")
  string(REGEX REPLACE "//[^/@]*@" "//" homepage_default "${homepage_default}")  # no credentials
elseif(origin_url MATCHES "^git@([^:]+):(.+)$")
  string(REGEX REPLACE "\\.git$" "" origin_path "${CMAKE_MATCH_2}")
  set(homepage_default "https://${CMAKE_MATCH_1}/${origin_path}")
endif()
set(NINELINES_HOMEPAGE "${homepage_default}" CACHE STRING "The Homepage field of the Debian packages (none when empty)")
# The copyright files' Source line, only with a home page.
if(NINELINES_HOMEPAGE STREQUAL "")
  set(NINELINES_COPYRIGHT_SOURCE "")
else()
  set(NINELINES_COPYRIGHT_SOURCE "\nSource: ${NINELINES_HOMEPAGE}")
endif()

# The game finds its data beside the program first, then in the data folder of the prefix it
# runs from (so a prefix that was moved still works), then in the one it was configured for.
file(RELATIVE_PATH NINELINES_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/ninelines")
foreach(target ninelines_core ninelines ninelines-killable)
  target_compile_definitions(${target} PRIVATE NINELINES_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/ninelines"
                                               NINELINES_DATA_DIR_FROM_BIN="${NINELINES_DATA_FROM_BIN}")
endforeach()

set(pkg_src "${CMAKE_SOURCE_DIR}/packaging")
set(pkg_out "${CMAKE_BINARY_DIR}/packaging")
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc")

# Programs.
install(TARGETS ninelines RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(TARGETS ninelines-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(TARGETS ninelines-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS ninelines-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)

# The sample content and the built-in resources, as the content target builds them.
install(DIRECTORY ${CMAKE_BINARY_DIR}/content-out/ DESTINATION ${NINELINES_DATADIR}/content COMPONENT data
        PATTERN "*.tmp" EXCLUDE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/resources/ DESTINATION ${NINELINES_DATADIR}/resources COMPONENT data)

# The desktop entry and the icon: the SVG as drawn, and PNGs rasterised from it.
find_program(NINELINES_RSVG rsvg-convert REQUIRED)
set(icon_outputs)
foreach(size 16 24 32 48 64 128 256)
  set(png "${pkg_out}/icons/${size}x${size}/ninelines.png")
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}
    COMMAND ${NINELINES_RSVG} -w ${size} -h ${size} ${pkg_src}/ninelines.svg -o ${png}
    DEPENDS ${pkg_src}/ninelines.svg VERBATIM)
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${pkg_src}/ninelines.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${pkg_src}/ninelines.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)

# The manual pages, written in packaging/man; the version and the date are filled in, and the
# date is the configure time (or SOURCE_DATE_EPOCH), so rebuilds match.
string(TIMESTAMP NINELINES_MAN_DATE "%Y-%m-%d" UTC)
set(man_outputs)
foreach(pair "ninelines;game" "ninelines-server;server" "ninelines-pack;tools" "ninelines-sim;sim")
  list(GET pair 0 program)
  list(GET pair 1 component)
  set(page "${pkg_out}/man/${program}.1")
  configure_file(${pkg_src}/man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9nkf ${page}
    DEPENDS ${page} VERBATIM)
  list(APPEND man_outputs ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

# Each package's copyright and changelog. The packages holding the interface bundle also state
# the licence of the DejaVu fonts it packs.
string(TIMESTAMP NINELINES_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(NINELINES_MAINTAINER "${NINELINES_PACKAGE_MAINTAINER}")
configure_file(${pkg_src}/changelog.in ${pkg_out}/changelog @ONLY)
configure_file(${pkg_src}/copyright.in ${pkg_out}/copyright @ONLY)
configure_file(${pkg_src}/copyright-content.in ${pkg_out}/copyright-content/copyright @ONLY)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
  COMMAND gzip -9nkf ${pkg_out}/changelog
  DEPENDS ${pkg_out}/changelog VERBATIM)
add_custom_target(install-files ALL DEPENDS ${icon_outputs} ${man_outputs} ${pkg_out}/changelog.gz)
foreach(pair "game;ninelines" "data;ninelines-data" "server;ninelines-server" "tools;ninelines-tools"
             "sim;ninelines-sim")
  list(GET pair 0 component)
  list(GET pair 1 package)
  if(component STREQUAL "data")
    install(FILES ${pkg_out}/copyright-content/copyright DESTINATION ${doc_dir}/${package} COMPONENT ${component})
  else()
    install(FILES ${pkg_out}/copyright DESTINATION ${doc_dir}/${package} COMPONENT ${component})
  endif()
  install(FILES ${pkg_out}/changelog.gz DESTINATION ${doc_dir}/${package} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/server/nginx.conf.sample DESTINATION ${doc_dir}/ninelines-server/examples
        RENAME nginx.conf COMPONENT server)

# The unit and the environment file name the programs and data of the prefix being installed
# to, so they are written at install time (a staged or temporary prefix gets its own paths).
install(CODE "set(NL_TEMPLATES \"${pkg_src}\")
set(NL_WORK \"${pkg_out}/service\")
set(NL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(NL_DATADIR \"${NINELINES_DATADIR}\")
set(NL_UNITDIR \"${NINELINES_SYSTEMD_UNITDIR}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/InstallServiceFiles.cmake\")" COMPONENT server)

# Debian packages: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does the whole of it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ninelines)
set(CPACK_PACKAGE_VENDOR "ninelines developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NINELINES_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ninelines)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data server tools sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NINELINES_PACKAGE_MAINTAINER}")
if(NOT NINELINES_HOMEPAGE STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NINELINES_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The exact version of the data package that goes with these programs.
set(data_depends "ninelines-data (= ${PROJECT_VERSION})")

# Sections: the programs live in /usr/bin (not /usr/games), so none of them is "games".
set(CPACK_DEBIAN_GAME_PACKAGE_NAME ninelines)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION x11)
# The loading screen draws its texts in the bold DejaVu face from the system's fonts, before
# the interface bundle brings its own copy.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${data_depends}, fonts-dejavu-core")
set(CPACK_COMPONENT_GAME_DESCRIPTION "slot-machine game with nine paylines
A 5 x 3 reel slot machine on nine paylines with eight bet levels, wilds,
scatters, free spins, a pick bonus, a shared jackpot, a card risk game and a
lobby of downloadable games. It runs its own game server in-process with the
sample games installed, or plays against a ninelines-server.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME ninelines-data)
set(CPACK_DEBIAN_DATA_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DATA_DESCRIPTION "sample games and pictures of ninelines
The content that ninelines plays and ninelines-server serves by default
(the content version, the content list, and the bundles of three sample
slot games and of the user interface with the DejaVu Sans fonts) in
/usr/share/ninelines/content, and the game's built-in pictures.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME ninelines-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The default configuration serves the installed sample content.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "${data_depends}")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "nginx")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${pkg_src}/server-control/conffiles ${pkg_src}/server-control/postinst
    ${pkg_src}/server-control/prerm ${pkg_src}/server-control/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "game server and content server for ninelines
One HTTP service for the game's player records and leaderboard, jackpot
pools, avatar uploads and avatar pictures, next to the content files
(version number, content lists, bundles). Ships a hardened systemd unit
that listens on 127.0.0.1 and serves the sample content, and a sample
nginx site for public use.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ninelines-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "ninelines-sim")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "content tool for ninelines game makers
ninelines-pack builds a content bundle from a folder, inspects a bundle
(its assets and the symbol table the game reads from it, as JSON) and
lints it for what would misbehave in the game.")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME ninelines-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_SIM_PACKAGE_SUGGESTS "ninelines-tools, ninelines-data")
set(CPACK_COMPONENT_SIM_DESCRIPTION "slot simulator and PAR sheets for ninelines game makers
ninelines-sim plays many spins of a game bundle through the real slot
machine on a virtual clock and reports its return to player, hit rate and
feature rates, replays logged spins, and writes a game's PAR sheet.
It decodes the bundle's sounds with SDL_mixer (without a sound device),
because their lengths time the machine.")

include(CPack)

# The test command installs into a temporary prefix and runs the installed programs, and
# builds and checks the packages (not in sanitizer builds: their programs are not for shipping).
add_test(NAME packaging.install
         COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/install-test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(packaging.install PROPERTIES TIMEOUT 300 LABELS packaging)
if(NOT NINELINES_SANITIZE)
  add_test(NAME packaging.deb COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/package-test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.deb PROPERTIES TIMEOUT 600 LABELS packaging)
endif()
