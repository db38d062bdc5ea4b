# Applied to the project's own targets through quellan_sanitize(). JUCE
# (quellan_juce) is never instrumented: a sanitizer configuration with JUCE
# would compile it a second time, so the test script builds the JUCE-free
# configurations on their own and checks the JUCE-dependent code through the
# twins below, in the release tree.
function(quellan_sanitize target)
  if(QUELLAN_SANITIZER STREQUAL "address")
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(QUELLAN_SANITIZER STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(NOT QUELLAN_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown QUELLAN_SANITIZER '${QUELLAN_SANITIZER}'")
  endif()
endfunction()

# Own code: warnings plus the configured sanitizer.
function(quellan_target target)
  quellan_warnings(${target})
  quellan_sanitize(${target})
endfunction()

# quellan_sanitized_twin(<target> [ONLY <source>...])
#
# <target>_asan: an ASan+UBSan copy of a target of this unsanitized tree,
# built only on request. The same sources (with ONLY, just these of them,
# relative to the calling folder), definitions, include paths and options,
# and the same libraries, each replaced by its twin where it has one.
# Twins link this tree's own quellan_juce, so JUCE is compiled once, and they
# read its headers with the definitions it was compiled with: a Debug build
# (JUCE_DEBUG) against a release JUCE would disagree with it about class
# layouts. So NDEBUG stays set; JUCE itself stays uninstrumented, as in every
# sanitizer build here.
function(quellan_sanitized_twin target)
  set(twin ${target}_asan)
  cmake_parse_arguments(TWIN "" "" "ONLY" ${ARGN})
  if(NOT QUELLAN_SANITIZER STREQUAL "")
    message(FATAL_ERROR "quellan_sanitized_twin: ${target} is sanitized already")
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(dir ${target} SOURCE_DIR)
  set(sources)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(listed ${target} SOURCES)
    foreach(src ${listed})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${dir}" NORMALIZE)
      list(APPEND sources "${src}")
    endforeach()
    if(TWIN_ONLY)
      set(all ${sources})
      set(sources)
      foreach(src ${TWIN_ONLY})
        cmake_path(ABSOLUTE_PATH src NORMALIZE)
        if(NOT src IN_LIST all)
          message(FATAL_ERROR "quellan_sanitized_twin: ${src} is not a source of ${target}")
        endif()
        list(APPEND sources "${src}")
      endforeach()
    endif()
  endif()

  if(type STREQUAL "EXECUTABLE")
    add_executable(${twin} EXCLUDE_FROM_ALL ${sources})
  elseif(type STREQUAL "STATIC_LIBRARY")
    add_library(${twin} STATIC EXCLUDE_FROM_ALL ${sources})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    add_library(${twin} INTERFACE)
  else()
    message(FATAL_ERROR "quellan_sanitized_twin: ${target} is a ${type}")
  endif()

  get_property(twinned GLOBAL PROPERTY QUELLAN_TWINNED)
  set(link_properties INTERFACE_LINK_LIBRARIES)
  set(copied INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS
             INTERFACE_LINK_OPTIONS)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND link_properties LINK_LIBRARIES)
    list(APPEND copied INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_OPTIONS
                       POSITION_INDEPENDENT_CODE RUNTIME_OUTPUT_DIRECTORY)
  endif()
  foreach(property ${copied})
    get_target_property(value ${target} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${twin} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  foreach(property ${link_properties})
    get_target_property(libraries ${target} ${property})
    if(libraries STREQUAL "libraries-NOTFOUND")
      continue()
    endif()
    set(mapped)
    foreach(library ${libraries})
      if(library IN_LIST twinned)
        set(library ${library}_asan)
      elseif(library MATCHES "^\\$<LINK_ONLY:(.*)>$" AND CMAKE_MATCH_1 IN_LIST twinned)
        set(library "$<LINK_ONLY:${CMAKE_MATCH_1}_asan>")
      endif()
      list(APPEND mapped "${library}")
    endforeach()
    set_property(TARGET ${twin} PROPERTY ${property} "${mapped}")
  endforeach()

  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    # -O1 with line tables: readable reports at half the compile time of -g.
    target_compile_options(${twin} PRIVATE -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer
                                           -fno-sanitize-recover=undefined)
    target_link_options(${twin} PRIVATE -fsanitize=address,undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUELLAN_TWINNED ${target})
endfunction()
