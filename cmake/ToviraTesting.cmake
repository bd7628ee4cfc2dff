# Test conventions. Every file tests/<kind>/tst_<name>.cpp is one test program and one CTest entry
# "<kind>.<name>"; every tests/qml/tst_<name>.qml is one Qt Quick Test entry "qml.<name>".
# A test program links App and the fakes of tests/support. Extra sources for one test can sit beside
# it as tests/<kind>/<name>/*.cpp.

# Under the sanitizers every test runs two to three times slower; the time allowed grows with it.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(TOVIRA_TEST_TIMEOUT 300)
else()
  set(TOVIRA_TEST_TIMEOUT 120)
endif()

function(tovira_add_cpp_test kind source)
  get_filename_component(base "${source}" NAME_WE)
  string(REGEX REPLACE "^tst_" "" name "${base}")
  set(target "${kind}_${name}")
  file(GLOB extra CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  qt_add_executable(${target} "${source}" ${extra})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/${kind}")
  target_link_libraries(${target} PRIVATE App ToviraTestSupport Qt6::Test)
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
