# cmake -DCOMPILER=c++ -DINCLUDES=file -DSOURCE_ROOT=dir -DWORK=dir -P CheckCoreIncludes.cmake
# Compiles one-line sources with the core's include directories: a core header compiles, and each
# header of the views is not found.
file(STRINGS "${INCLUDES}" directories)
set(flags -std=c++20 -fPIC -fsyntax-only)
foreach(directory IN LISTS directories)
  list(APPEND flags "-I${directory}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")

function(probe header outcome)
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(source "${WORK}/${name}.cpp")
  file(WRITE "${source}" "#include \"${header}\"\n")
  execute_process(COMMAND "${COMPILER}" ${flags} "${source}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(outcome STREQUAL "found")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the core's own header ${header} does not compile from a core source:\n${out}")
    endif()
  else()
    if(NOT EXISTS "${SOURCE_ROOT}/app/${header}")
      message(FATAL_ERROR "app/${header} is gone: probe another header of the views")
    endif()
    if(status EQUAL 0 OR NOT out MATCHES "${header}: No such file")
      message(FATAL_ERROR "a core source could include the view header ${header}:\n${out}")
    endif()
  endif()
  message(STATUS "${header}: ${outcome}")
endfunction()

probe("domain/system/NoticeSink.h" found)
probe("store/BoxError.h" found)
foreach(header
    pages/email/MailActions.h layout/ToviraSnackbar.h startup/AppStartup.h routes/RouteService.h
    theme/ThemeState.h widgets/TintedSvg.h widgets/text_editor/TextEditorController.h utils/Breakpoints.h)
  probe("${header}" "not found")
endforeach()
