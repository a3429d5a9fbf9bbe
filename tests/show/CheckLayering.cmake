# Compiles one-line translation units against a layer's include folder:
# each case names the layer, a header and whether it must be found. Then
# scans the layers' own sources, where an include relative to the file
# ("../app/Window.h") bypasses the include folders: every quoted include is
# resolved as the compiler does (beside the file, then from the source
# root) and must land in the file's own layer or one below. The scan first
# proves itself on a small tree with such an include. Run by CTest as
# `cmake -DCOMPILER=... -DLAYERS=<build>/layers -DSOURCE=<root> -DWORK=<dir> -P`.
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
# The source folders of the layers, lowest first.
set(layerFolders engine show post timeline scenes app)

# Sets `out` to one line per quoted include under `root`'s layer folders
# that resolves into a higher layer's folder.
function(find_upward_includes root out)
  set(found "")
  foreach(folder ${layerFolders})
    list(FIND layerFolders ${folder} level)
    file(GLOB_RECURSE sources ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      get_filename_component(sourceDir ${source} DIRECTORY)
      foreach(line ${lines})
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
        if(EXISTS ${sourceDir}/${header})
          get_filename_component(target ${sourceDir}/${header} REALPATH)
        else()
          get_filename_component(target ${root}/${header} REALPATH)
        endif()
        get_filename_component(realRoot ${root} REALPATH)
        file(RELATIVE_PATH inside ${realRoot} ${target})
        string(REGEX REPLACE "/.*$" "" targetFolder "${inside}")
        list(FIND layerFolders "${targetFolder}" targetLevel)
        if(targetLevel GREATER level)
          file(RELATIVE_PATH shown ${root} ${source})
          list(APPEND found "${shown} includes \"${header}\", a header of ${targetFolder}/")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(sample ${WORK}/sample)
file(REMOVE_RECURSE ${sample})
file(WRITE ${sample}/app/Window.h "#pragma once\n")
file(WRITE ${sample}/scenes/Sample.cpp "#include \"scenes/Sample.h\"\n #include \"../app/Window.h\"\n")
file(WRITE ${sample}/scenes/Sample.h "#pragma once\n")
find_upward_includes(${sample} sampleFound)
list(LENGTH sampleFound sampleCount)
if(NOT sampleCount EQUAL 1)
  message(SEND_ERROR "the scan missed the relative include of a higher layer in its sample: '${sampleFound}'")
  math(EXPR failures "${failures} + 1")
endif()

find_upward_includes(${SOURCE} upward)
foreach(include ${upward})
  message(SEND_ERROR "${include}, a higher layer")
  math(EXPR failures "${failures} + 1")
endforeach()

if(failures EQUAL 0)
  message(STATUS "layering holds in every case")
endif()
