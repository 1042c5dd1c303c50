# Run by CPack on the staged files before it packs them: strips the commands as Debian's dh_strip
# does, the debugging symbols and the compiler's .comment and .note sections with them.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${staged})
  if(file MATCHES "/usr/bin/[^/]+$")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip ${file} failed")
    endif()
  endif()
endforeach()
