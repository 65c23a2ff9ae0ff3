# Finds the third-party libraries that the sarvo library links, each as an imported target:
# GDAL::GDAL, SarvoDeps::GeoTIFF, PkgConfig::OPENJP2 and Threads::Threads. The build and the
# installed package configuration both include this file, so that the library and a program
# that links an installed copy of it see the same libraries.
#
# Set SARVO_DEPENDENCY_MODE to REQUIRED (the build) or QUIET (the package configuration) first;
# SARVO_DEPENDENCIES_FOUND tells afterwards whether all were found, SARVO_DEPENDENCIES_MISSING
# lists the others.

set(SARVO_DEPENDENCIES_FOUND TRUE)
set(SARVO_DEPENDENCIES_MISSING "")
# find_path and find_library know REQUIRED but not QUIET.
set(_sarvo_find_required "")
if(SARVO_DEPENDENCY_MODE STREQUAL "REQUIRED")
  set(_sarvo_find_required REQUIRED)
endif()

find_package(GDAL CONFIG ${SARVO_DEPENDENCY_MODE})
if(NOT GDAL_FOUND)
  list(APPEND SARVO_DEPENDENCIES_MISSING GDAL)
endif()

# libgeotiff ships no CMake configuration on Debian: header and library are looked up.
find_path(GEOTIFF_INCLUDE_DIR geotiff.h PATH_SUFFIXES geotiff ${_sarvo_find_required})
find_library(GEOTIFF_LIBRARY NAMES geotiff ${_sarvo_find_required})
if(GEOTIFF_INCLUDE_DIR AND GEOTIFF_LIBRARY)
  if(NOT TARGET SarvoDeps::GeoTIFF)
    add_library(SarvoDeps::GeoTIFF UNKNOWN IMPORTED)
    set_target_properties(SarvoDeps::GeoTIFF PROPERTIES
      IMPORTED_LOCATION "${GEOTIFF_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${GEOTIFF_INCLUDE_DIR}")
  endif()
else()
  list(APPEND SARVO_DEPENDENCIES_MISSING libgeotiff)
endif()

find_package(PkgConfig ${SARVO_DEPENDENCY_MODE})
if(PKG_CONFIG_FOUND)
  if(NOT TARGET PkgConfig::OPENJP2)
    pkg_check_modules(OPENJP2 ${SARVO_DEPENDENCY_MODE} IMPORTED_TARGET libopenjp2)
  endif()
endif()
if(NOT TARGET PkgConfig::OPENJP2)
  list(APPEND SARVO_DEPENDENCIES_MISSING OpenJPEG)
endif()

find_package(Threads ${SARVO_DEPENDENCY_MODE})
if(NOT Threads_FOUND)
  list(APPEND SARVO_DEPENDENCIES_MISSING Threads)
endif()

if(SARVO_DEPENDENCIES_MISSING)
  set(SARVO_DEPENDENCIES_FOUND FALSE)
endif()
