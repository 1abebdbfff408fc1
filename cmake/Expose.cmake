# tarvo_expose(target folder [name...]): the target's users reach its headers
# by bare name or as "<name>/Header.h" (name defaults to the folder), and no
# other folder's: each name is a link in a directory of the target's own
# under the build tree.
function(tarvo_expose target folder)
  set(names ${ARGN})
  if(NOT names)
    set(names ${folder})
  endif()
  set(inc ${CMAKE_BINARY_DIR}/inc/${target})
  foreach(name ${names})
    cmake_path(GET name PARENT_PATH parent)
    file(MAKE_DIRECTORY ${inc}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${inc}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/${folder} ${inc})
endfunction()
