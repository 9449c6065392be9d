# Text files compiled into a library as string constants: a script kept in a file of its own,
# where script tools can read it, yet shipped inside the program. The header is written when
# CMake configures, so it is there before any source (or the TSL_CHECK_INCLUDES check of one)
# is compiled, and a changed file configures again.
#
#   tsl_embed_text(target preview/prepare/scripts.h kFirst first.js kSecond second.js)
#
# makes <build folder>/embedded/preview/prepare/scripts.h with `inline constexpr char
# kFirst[]` and so on in namespace tsl, and lets target's sources include it by that name.
function(tsl_embed_text target header)
  set(_pairs ${ARGN})
  set(_out "// Written by CMake from the files named below; edit those instead.\n#pragma once\n\nnamespace tsl {\n")
  while(_pairs)
    list(POP_FRONT _pairs _name _file)
    set(_path ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
    file(READ ${_path} _text)
    if(_text MATCHES "\\)tsltext\"")
      message(FATAL_ERROR "${_path} holds the raw string's end marker )tsltext\"")
    endif()
    string(APPEND _out "\n// ${_file}\ninline constexpr char ${_name}[] = R\"tsltext(${_text})tsltext\";\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_path})
  endwhile()
  string(APPEND _out "\n}  // namespace tsl\n")
  set(_root ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  # Copied only when it changes, so that configuring again rebuilds nothing.
  file(WRITE ${_root}/${header}.new "${_out}")
  file(COPY_FILE ${_root}/${header}.new ${_root}/${header} ONLY_IF_DIFFERENT)
  file(REMOVE ${_root}/${header}.new)
  target_include_directories(${target} PRIVATE ${_root})
endfunction()
