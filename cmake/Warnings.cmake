# Warnings for the project's own targets. The presets that run the tests turn QUILLMOX_WERROR on, so
# a new warning fails the build there; a release build with another compiler version still builds.
option(QUILLMOX_WERROR "Treat compiler warnings in the project's own targets as errors" OFF)

function(quillmox_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow> -Wnon-virtual-dtor)
  if(QUILLMOX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
