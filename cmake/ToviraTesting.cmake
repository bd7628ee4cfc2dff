# Test conventions. Every file tests/<kind>/tst_<name>.cpp is one test program and one CTest entry
# "<kind>.<name>"; every tests/qml/tst_<name>.qml is one Qt Quick Test entry "qml.<name>".
# A test program links AppCore and the core's fakes of tests/support; one that includes a header of
# the views (a file under app/, or a fake of tests/support that builds on the views) or reads a file
# compiled into the application library links App and all the fakes instead. Extra sources for one test can sit beside it as tests/<kind>/<name>/*.cpp.

# Under the sanitizers every test runs two to three times slower; the time allowed grows with it.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(TOVIRA_TEST_TIMEOUT 300)
else()
  set(TOVIRA_TEST_TIMEOUT 120)
endif()

# Sets OUT_VAR to TRUE when one of the files needs the application library: it includes a header of
# the views, or reads a file compiled into App (":/assets/...", "qrc:/qt/qml/Tovira/...").
function(tovira_test_needs_views out_var)
  get_property(view_support GLOBAL PROPERTY TOVIRA_VIEW_TEST_SUPPORT)
  foreach(file IN LISTS ARGN)
    file(STRINGS "${file}" lines REGEX "(^[ \t]*#[ \t]*include[ \t]*\")|(\"(qrc)?:/(assets|qt/qml/Tovira)/)")
    foreach(line IN LISTS lines)
      if(line MATCHES "\"(qrc)?:/(assets|qt/qml/Tovira)/")
        set(${out_var} TRUE PARENT_SCOPE)
        return()
      endif()
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      if(EXISTS "${TOVIRA_SOURCE_ROOT}/app/${header}" OR header IN_LIST view_support)
        set(${out_var} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out_var} FALSE PARENT_SCOPE)
endfunction()

function(tovira_add_cpp_test kind source)
  get_filename_component(base "${source}" NAME_WE)
  string(REGEX REPLACE "^tst_" "" name "${base}")
  set(target "${kind}_${name}")
  file(GLOB extra CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  qt_add_executable(${target} "${source}" ${extra})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/${kind}")
  tovira_test_needs_views(views "${source}" ${extra})
  if(views)
    target_link_libraries(${target} PRIVATE App ToviraTestSupport Qt6::Test)
    # Loaded even when the test calls none of its functions: its files (":/assets/.env") and what it
    # installs as it loads (the notice queue, the shell's answer to an expired session) are part of it.
    target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  else()
    target_link_libraries(${target} PRIVATE AppCore ToviraCoreTestSupport Qt6::Test)
  endif()
  add_test(NAME "${kind}.${name}" COMMAND ${target})
  set_tests_properties("${kind}.${name}" PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TOVIRA_SOURCE_ROOT=${TOVIRA_SOURCE_ROOT};TOVIRA_BUILD_ROOT=${CMAKE_BINARY_DIR}"
    TIMEOUT ${TOVIRA_TEST_TIMEOUT})
endfunction()

function(tovira_add_cpp_tests kind)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(source IN LISTS sources)
    tovira_add_cpp_test(${kind} "${source}")
  endforeach()
endfunction()
