# Warnings for the project's own code only; JUCE's sources are compiled inside
# quellan_juce, which does not call this.
function(quellan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
