# Runs at install time (from Install.cmake): writes the server's systemd unit and its
# environment file for the prefix being installed to, and installs them. A /usr prefix puts
# the environment file in /etc/default, any other prefix in PREFIX/etc/default.
#
# Given: NL_TEMPLATES (packaging/), NL_WORK (a scratch folder), NL_BINDIR, NL_DATADIR and
# NL_UNITDIR (relative to the prefix).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc "/etc")
else()
  set(etc "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(NINELINES_BIN_DIR "${CMAKE_INSTALL_PREFIX}/${NL_BINDIR}")
set(NINELINES_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${NL_DATADIR}")
set(NINELINES_ENV_FILE "${etc}/default/ninelines-server")

# One scratch folder per destination, so installs to two places at once do not meet.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(work "${NL_WORK}/${key}")
file(MAKE_DIRECTORY "${work}")
foreach(pair "ninelines-server.service.in;ninelines-server.service" "ninelines-server.default.in;ninelines-server")
  list(GET pair 0 template)
  list(GET pair 1 output)
  file(READ "${NL_TEMPLATES}/${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE "${work}/${output}" "${text}")
endforeach()

file(INSTALL "${work}/ninelines-server.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/${NL_UNITDIR}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${work}/ninelines-server" DESTINATION "${etc}/default"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
