# Warnings are errors on our own code; dependencies come in as system headers.
function(kestrix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-unused-parameter)
endfunction()
