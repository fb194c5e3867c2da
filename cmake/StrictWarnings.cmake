# The compilers' warnings, each told in its own dialect: MSVC ignores most of the GCC/Clang
# switches (and reads its sources in the machine's code page unless told UTF-8), so it gets
# its own set. They are errors only with CORVANE_WARNINGS_AS_ERRORS, which our own builds
# (the Makefile, the release wheels) turn on: a newer compiler's new warning must not stop
# a plain `pip install .` elsewhere.
option(CORVANE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(strict_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 /permissive-)
    if(CORVANE_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(CORVANE_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
