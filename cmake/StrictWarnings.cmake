# Warnings are errors with every compiler, each told in its own dialect: MSVC ignores most
# of the GCC/Clang switches (and reads its sources in the machine's code page unless told
# UTF-8), so it gets its own set.
function(strict_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /utf-8 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  endif()
endfunction()
