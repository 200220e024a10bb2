# Install test, run as `cmake -P` by ctest: installs the built library into a
# fresh prefix, checks that no installed file points back into the source or
# build tree, then configures, builds and runs the consumer project in this
# folder against that prefix.
#
# Expects OXA_SOURCE_DIR, OXA_BUILD_DIR, WORK_DIR, BUILD_TYPE, CXX_COMPILER and
# GENERATOR to be set with -D.
cmake_minimum_required(VERSION 3.19)

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer-build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

run(${CMAKE_COMMAND} --install ${OXA_BUILD_DIR} --config ${BUILD_TYPE} --prefix ${prefix})

file(GLOB_RECURSE installed_files ${prefix}/*.cmake ${prefix}/*.h)
foreach(installed IN LISTS installed_files)
  file(READ ${installed} contents)
  foreach(tree IN ITEMS ${OXA_SOURCE_DIR} ${OXA_BUILD_DIR})
    string(FIND "${contents}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${installed} refers to ${tree}")
    endif()
  endforeach()
endforeach()

run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)

# The package must have come from the fresh prefix, not from anywhere else.
file(STRINGS ${consumer_build}/CMakeCache.txt oxa_dir_line REGEX "^oxa_DIR:")
string(REGEX REPLACE "^oxa_DIR:[A-Z]+=" "" oxa_dir "${oxa_dir_line}")
file(REAL_PATH ${oxa_dir} oxa_dir)
file(REAL_PATH ${prefix} real_prefix)
string(FIND "${oxa_dir}" "${real_prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the consumer found oxa in ${oxa_dir}, outside ${real_prefix}")
endif()

run(${CMAKE_COMMAND} --build ${consumer_build} --config ${BUILD_TYPE} --parallel 2)
run(${consumer_build}/install_consumer)
