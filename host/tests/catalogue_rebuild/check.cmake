# The generated catalogue follows its folder: a build after a file was only removed (or
# added) regenerates it, a build after no change leaves it alone.
#   cmake -DFIXTURE=<folder> -DGENERATOR=<tallyvane_catalogue_gen> -DWORK=<scratch folder>
#         -DBUILD_GENERATOR=<CMake generator name> -P check.cmake

cmake_minimum_required(VERSION 3.25)

set(ui ${WORK}/ui)
set(build ${WORK}/build)
set(output ${build}/catalogue.cpp)
file(REMOVE_RECURSE ${WORK})
file(COPY ${FIXTURE}/ DESTINATION ${ui})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}")
  endif()
endfunction()

function(build)
  run(${CMAKE_COMMAND} --build ${build})
endfunction()

# Fails unless the generated source holds exactly the keys of the files now in the folder,
# and none of the keys given.
function(expect_folder_keys)
  file(READ ${output} source)
  string(REGEX MATCHALL "\"/[^\"]*\"" found "${source}")
  list(SORT found)
  file(GLOB_RECURSE expected RELATIVE ${ui} "${ui}/*")
  list(TRANSFORM expected PREPEND "\"/")
  list(TRANSFORM expected APPEND "\"")
  list(SORT expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "catalogue keys:\n  ${found}\nfiles in the folder:\n  ${expected}")
  endif()
  foreach(key ${ARGN})
    set(quoted "\"${key}\"")
    if(quoted IN_LIST found)
      message(FATAL_ERROR "the catalogue still holds ${key}")
    endif()
  endforeach()
endfunction()

run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${build} -G ${BUILD_GENERATOR}
    -DCATALOGUE_FOLDER=${ui} -DCATALOGUE_GENERATOR=${GENERATOR})
build()
expect_folder_keys()

# A build with nothing changed keeps the generated source as it is.
file(TIMESTAMP ${output} first "%s%f")
build()
file(TIMESTAMP ${output} again "%s%f")
if(NOT first STREQUAL again)
  message(FATAL_ERROR "an unchanged folder regenerated the catalogue")
endif()

# Only removed: every remaining input is older than the generated source.
file(REMOVE ${ui}/notes.txt)
build()
expect_folder_keys(/notes.txt)

# A whole folder removed, and a file added with an old time stamp.
file(REMOVE_RECURSE ${ui}/docs)
file(WRITE ${ui}/new.txt "neu")
run(touch -d 2000-01-01 ${ui}/new.txt)
build()
expect_folder_keys(/docs/index.html)
