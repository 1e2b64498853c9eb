# The browser build (emscripten): the game as a WebAssembly module with its page, written as a
# static site by the `web-site` target. scripts/web.sh configures it; the libraries come
# prebuilt from NINELINES_WEB_DEPS (their install prefix). The desktop build never reads this.
#
# The back ends: a class with a browser implementation has it in an `emscripten/` folder beside
# its desktop .cpp (same file name), which it replaces here.

set(NINELINES_WEB_DEPS "" CACHE PATH "Install prefix of the libraries built for the browser")
set(NINELINES_WEB_SITE "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the static site is written")
set(NINELINES_WEB_HOST_BUILD "" CACHE PATH "A desktop build tree holding the built sample content")
if(NOT EXISTS "${NINELINES_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "NINELINES_WEB_DEPS must name the libraries' prefix (scripts/web.sh builds them)")
endif()
set(web_content "${NINELINES_WEB_HOST_BUILD}/content-out")
set(web_resources "${NINELINES_WEB_HOST_BUILD}/resources")
if(NOT EXISTS "${web_content}/version.txt" OR NOT IS_DIRECTORY "${web_resources}")
  message(FATAL_ERROR "NINELINES_WEB_HOST_BUILD must name a desktop build tree with the built sample content")
endif()

# Header-only libraries from the host, one folder each (never the host's whole /usr/include).
set(web_headers "${CMAKE_BINARY_DIR}/web-headers")
file(MAKE_DIRECTORY "${web_headers}")
foreach(dir nlohmann fast_float boost)
  if(NOT EXISTS "${web_headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${web_headers}/${dir}" SYMBOLIC)
  endif()
endforeach()

set(deps "${NINELINES_WEB_DEPS}")
add_library(web_deps INTERFACE)
target_include_directories(web_deps SYSTEM INTERFACE
  "${CMAKE_SOURCE_DIR}/src/platform/base/libcxx13" "${deps}/include" "${deps}/include/SDL2"
  "${deps}/include/freetype2" "${web_headers}")
# Link the built archives by path: -lSDL2 and the like would switch on emscripten's ports, which
# download.
target_link_libraries(web_deps INTERFACE
  "${deps}/lib/libSDL2_ttf.a" "${deps}/lib/libSDL2_mixer.a" "${deps}/lib/libSDL2.a"
  "${deps}/lib/libfreetype.a" "${deps}/lib/libzip.a" "${deps}/lib/libpng16.a"
  "${deps}/lib/libturbojpeg.a" "${deps}/lib/libsqlite3.a" "${deps}/lib/libz.a")
target_compile_options(web_deps INTERFACE
  "SHELL:-include ${CMAKE_SOURCE_DIR}/src/platform/base/libcxx13/Shims.h" -fexceptions
  -Wno-deprecated-experimental-coroutine -mtail-call)
target_compile_definitions(web_deps INTERFACE NINELINES_WEB=1 BOOST_ASIO_DISABLE_THREADS=1)

# The sources: every subsystem, the server's services and store (no PostgreSQL), with each
# browser implementation in place of its desktop one.
set(web_sources)
set(NINELINES_SUBSYSTEMS platform model engine content bonus progress online store lobby effects scenes)
foreach(dir ${NINELINES_SUBSYSTEMS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  list(APPEND web_sources ${dir_sources})
endforeach()
file(GLOB server_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/server/*.cpp)
list(FILTER server_sources EXCLUDE REGEX ".*/(main|PostgresGameStore|ServerOptions)\\.cpp$")
list(APPEND web_sources ${server_sources})
file(GLOB app_web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/*.cpp)
list(FILTER app_web_sources EXCLUDE REGEX ".*/WebMain\\.cpp$")
list(APPEND web_sources ${app_web_sources})
set(replaced)
foreach(file ${web_sources})
  if(file MATCHES "^(.*)/emscripten/([^/]+)$")
    list(APPEND replaced "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
  endif()
endforeach()
if(replaced)
  list(REMOVE_ITEM web_sources ${replaced})
endif()

add_library(ninelines_web_core STATIC ${web_sources})
target_include_directories(ninelines_web_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_compile_definitions(ninelines_web_core PRIVATE NINELINES_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  NINELINES_DATA_DIR="/content" NINELINES_DATA_DIR_FROM_BIN="../content" NINELINES_VERSION="${PROJECT_VERSION}")
target_link_libraries(ninelines_web_core PUBLIC web_deps)

# The page's module. Content and the start-up font are preloaded into the module's file system
# (one .data file, fetched with the .wasm); the store lives in IndexedDB under /store.
set(web_link
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
  -sFORCE_FILESYSTEM=1 -lidbfs.js -sFETCH=1 -fexceptions -mtail-call
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=2 -lGL
  # SDL's audio resumes the browser's audio context on the first touch or click through these
  # (from a file: a "$" does not survive the generators' quoting).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web-library-funcs.json"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS,IDBFS"
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  -sMINIFY_HTML=0 -sENVIRONMENT=web
  "--js-library=${CMAKE_SOURCE_DIR}/src/platform/system/emscripten/library_browser_storage.js"
  "--preload-file=${web_content}@/content"
  "--preload-file=${web_resources}@/resources"
  "--preload-file=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf"
  "--preload-file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/fonts/DejaVuSans.ttf")
add_executable(ninelines src/app/web/WebMain.cpp)
set_target_properties(ninelines PROPERTIES SUFFIX ".js")
target_link_libraries(ninelines PRIVATE ninelines_web_core)
target_link_options(ninelines PRIVATE ${web_link})
set_property(TARGET ninelines APPEND PROPERTY LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/platform/system/emscripten/library_browser_storage.js")

# The static site: the page, the module and its data.
add_custom_target(web-site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${NINELINES_WEB_SITE}"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/src/app/web/index.html" "${NINELINES_WEB_SITE}/index.html"
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE_DIR:ninelines>/ninelines.js"
          "$<TARGET_FILE_DIR:ninelines>/ninelines.wasm" "$<TARGET_FILE_DIR:ninelines>/ninelines.data"
          "${NINELINES_WEB_SITE}/"
  DEPENDS ninelines "${CMAKE_SOURCE_DIR}/src/app/web/index.html"
  VERBATIM)

# The number and money texts' tests, built for the browser and run under node: what the
# libc++ 13 shims print must be what the desktop's library prints (scripts/web.sh --tests).
set(gtest_src /usr/src/googletest/googletest)
if(EXISTS ${gtest_src}/src/gtest-all.cc)
  add_executable(web_base_tests EXCLUDE_FROM_ALL ${gtest_src}/src/gtest-all.cc ${gtest_src}/src/gtest_main.cc
    ${CMAKE_SOURCE_DIR}/tests/platform/base/FormatTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/base/CoinsTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform/base/JsonHelperTest.cpp)
  target_include_directories(web_base_tests PRIVATE ${gtest_src}/include ${gtest_src} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(web_base_tests PRIVATE GTEST_HAS_PTHREAD=0)
  target_link_libraries(web_base_tests PRIVATE ninelines_web_core)
  target_link_options(web_base_tests PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
    -fexceptions -mtail-call)
endif()
