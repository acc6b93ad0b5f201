# Generating the compiled-in asset catalogue of an interface folder.
#
# The built interface, relative to host/. This is the one place that names the folder: the
# executable's catalogue is made from it (tallyvane_interface_catalogue) and the
# configuration's `interface_folder` is generated from it (tallyvane_interface_folder_header).
set(TALLYVANE_INTERFACE_FOLDER "../ui/build")
cmake_path(ABSOLUTE_PATH TALLYVANE_INTERFACE_FOLDER BASE_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}/.." NORMALIZE
           OUTPUT_VARIABLE TALLYVANE_INTERFACE_DIR)
#
# The folder is globbed again before every build (CONFIGURE_DEPENDS). The generated source
# depends on every file and on a listing of their names, which is rewritten only when the
# set of files changes: a removed file leaves no input newer than the source, so without
# the listing the catalogue would keep it.

# tallyvane_catalogue_source(<output> <folder> <function>): the custom command that writes
# <output>, the C++ source defining `tallyvane::<function>()`, with the target
# `tallyvane_catalogue_gen` as the generator.
function(tallyvane_catalogue_source output folder function)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${folder}/*")
  list(SORT inputs)
  string(JOIN "\n" listing ${inputs})
  set(listing_file ${output}.inputs)
  set(previous "")
  if(EXISTS ${listing_file})
    file(READ ${listing_file} previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(WRITE ${listing_file} "${listing}")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND tallyvane_catalogue_gen --function ${function} ${folder} ${output}
    DEPENDS tallyvane_catalogue_gen ${inputs} ${listing_file}
    COMMENT "Generating the asset catalogue of ${folder}"
    VERBATIM)
endfunction()

# tallyvane_catalogue(<target> <folder> <function>): a library whose one function returns
# the catalogue of <folder>.
function(tallyvane_catalogue target folder function)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  tallyvane_catalogue_source(${output} ${folder} ${function})
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC tallyvane_core)
endfunction()

# tallyvane_interface_catalogue(<target> <function>): the catalogue of the built interface.
function(tallyvane_interface_catalogue target function)
  tallyvane_catalogue(${target} ${TALLYVANE_INTERFACE_DIR} ${function})
endfunction()

# tallyvane_interface_folder_header(<output>): writes the header that gives C++ the folder.
function(tallyvane_interface_folder_header output)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../config/interface_folder.h.in ${output} @ONLY)
endfunction()
