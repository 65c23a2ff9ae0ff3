# Installs the built library into BUILD_DIR/install-check, then configures and builds the
# outside project of cmake/consumer against that copy alone and runs both of its programs on
# the bundled sample. Run by CTest as cmake -P with BUILD_DIR, SOURCE_DIR, CXX_COMPILER,
# BUILD_TYPE and FLAGS (compile and link flags the library was built with, e.g. sanitizers).

set(prefix "${BUILD_DIR}/install-check")
set(consumer "${prefix}/consumer-build")
set(sample "${SOURCE_DIR}/tests/data/demo/sample.jp2")
file(REMOVE_RECURSE "${prefix}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(installed include/sarvo/facade/Extractor.h include/sarvo/j2k/J2KImageReader.h)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run("configure the outside project" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/cmake/consumer" -B "${consumer}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_FLAGS=${FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    "-DSARVO_EXTRACT_SOURCE=${SOURCE_DIR}/tools/sarvo_extract.cpp")
run("build the outside project" ${CMAKE_COMMAND} --build "${consumer}" -j 2)

# The headers must come from the installed copy: no include directory of the build is the
# source tree.
file(GLOB_RECURSE flag_files "${consumer}/CMakeFiles/*/flags.make")
foreach(f ${flag_files})
  file(STRINGS "${f}" includes REGEX "^CXX_INCLUDES")
  string(REGEX REPLACE "^CXX_INCLUDES = " "" includes "${includes}")
  separate_arguments(includes UNIX_COMMAND "${includes}")
  foreach(dir ${includes})
    string(REGEX REPLACE "^-I" "" dir "${dir}")
    if(dir STREQUAL SOURCE_DIR)
      message(FATAL_ERROR "${f} includes the source tree")
    endif()
  endforeach()
endforeach()

run("sarvo_extract" "${consumer}/sarvo_extract" "${sample}" --info)
if(NOT output MATCHES "size: +256 x 192 pixels, 3 bands")
  message(FATAL_ERROR "unexpected sarvo_extract output:\n${output}")
endif()
run("native_read" "${consumer}/native_read" "${sample}")
if(NOT output STREQUAL "256 x 192, 3 bands, first pixel 255 255 255\n")
  message(FATAL_ERROR "unexpected native_read output:\n${output}")
endif()
message(STATUS "outside project built against ${prefix}: ${output}")
