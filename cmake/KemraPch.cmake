# Precompiled headers: a target parses the standard and engine headers its
# sources include most once, into a header image that every one of its
# sources (and unity batches) starts from, instead of once per source.
#
# kemra_precompile(target header...) gives the target its image; a header is
# <standard> or a path below src/ or the tree's root ("core/kernel/exSys.h").
# A source that must see its own headers first (a system header that defines
# what the engine's define too) sets SKIP_PRECOMPILE_HEADERS.
# KEMRA_PCH=OFF builds without images: every source then proves that it
# includes what it uses.
include_guard(GLOBAL)
option(KEMRA_PCH "Precompile the headers each library and test program includes most" ON)

function(kemra_precompile target)
  if(NOT KEMRA_PCH)
    return()
  endif()
  set(headers)
  foreach(header ${ARGN})
    if(header MATCHES "^<")
      list(APPEND headers ${header})
    else()
      list(APPEND headers "\"${header}\"")
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# kemra_reuse_precompiled(target from): the target starts from the image of
# another whose flags and definitions it shares (the test programs of one
# layer), so that the image is made once.
function(kemra_reuse_precompiled target from)
  if(KEMRA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
