# moc runs again only when a file it already knows changes, so a file the glob newly finds would
# go unseen in an existing build folder. When the list of files changes, drop moc's stamp.
function(velmarin_moc_follows_glob target)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}.files)
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL "${ARGN}")
    file(WRITE ${_list} "${ARGN}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# velmarin_library(NAME DIR [MATCH regex] [EXCLUDE regex] [DEPS ...])
# A static library of every .cpp in DIR and its subfolders (one folder per view is fine; headers
# alongside), so adding a file needs no CMake edit. A directory without sources yet becomes an
# interface library. DIR/i18n/NAME_<language>.ts, when present, are the library's message
# catalogues (English, French, German): compiled into its resources under :/i18n (see
# platform/translations.h) and refreshed from the sources by
# `cmake --build BUILD --target update_translations`.
function(velmarin_library name dir)
  cmake_parse_arguments(ARG "" "MATCH;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(ARG_MATCH)
    list(FILTER _src INCLUDE REGEX "${ARG_MATCH}")
  endif()
  if(ARG_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(_src)
    file(GLOB_RECURSE _hdr CONFIGURE_DEPENDS ${dir}/*.h)
    add_library(${name} STATIC ${_src} ${_hdr})
    velmarin_moc_follows_glob(${name} ${_src} ${_hdr})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    # Two libraries may share a folder, so each takes only the catalogues named after it.
    file(GLOB _ts ${dir}/i18n/${name}_??.ts)
    if(_ts)
      qt_add_translations(${name} TS_FILES ${_ts} RESOURCE_PREFIX /i18n
        LUPDATE_OPTIONS -no-obsolete -locations none)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# velmarin_tests(NAME DIR [DEPS ...] [LABELS ...])
# One GoogleTest executable of every *_test.cpp in DIR (plus DIR/support/*.cpp), discovered by
# ctest. Tests run with the offscreen platform unless they say otherwise.
function(velmarin_tests name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/support/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  velmarin_moc_follows_glob(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} velmarin_testsupport GTest::gtest GTest::gmock)
  set(_props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()
