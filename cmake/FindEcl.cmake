# The embedded Lisp system: its headers, shared library and the `ecl` compiler used at build time.
find_program(ECL_EXECUTABLE ecl)
find_path(ECL_INCLUDE_DIR ecl/ecl.h)
find_library(ECL_LIBRARY NAMES ecl)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Ecl DEFAULT_MSG ECL_EXECUTABLE ECL_LIBRARY ECL_INCLUDE_DIR)
if(Ecl_FOUND AND NOT TARGET Ecl::Ecl)
  add_library(Ecl::Ecl UNKNOWN IMPORTED)
  set_target_properties(Ecl::Ecl PROPERTIES
    IMPORTED_LOCATION ${ECL_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ECL_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "gc;gmp;pthread;dl;m")
endif()
