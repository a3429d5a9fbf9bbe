# Compiles one-line translation units against a layer's include folder:
# each case names the layer, a header and whether it must be found. Run by
# CTest as `cmake -DCOMPILER=... -DLAYERS=<build>/layers -DWORK=<dir> -P`.
set(cases
  "prolusa_timeline|app/Demo.h|hidden"
  "prolusa_scenes|app/Window.h|hidden"
  "prolusa_post|timeline/SyncTracks.h|hidden"
  "prolusa_show|post/PostProcess.h|hidden"
  "nolvar|show/ShowState.h|hidden"
  "prolusa_timeline|timeline/Sequence.h|visible"
  "prolusa_scenes|show/ShowState.h|visible"
  "prolusa_app|scenes/SceneRegistry.h|visible")

file(MAKE_DIRECTORY ${WORK})
set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
  set(source ${WORK}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${LAYERS}/${layer} ${source}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  string(FIND "${errors}" "${header}: No such file" missing)
  if(expected STREQUAL "hidden" AND (result EQUAL 0 OR missing EQUAL -1))
    message(SEND_ERROR "${layer} can include ${header}, a header of a higher layer")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "visible" AND NOT result EQUAL 0)
    message(SEND_ERROR "${layer} cannot include ${header}:\n${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "layering holds in every case")
endif()
