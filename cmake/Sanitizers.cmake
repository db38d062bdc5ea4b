# Applied to the project's own targets through quellan_sanitize(); the
# sanitizer configurations build without JUCE, so nothing else needs it.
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
