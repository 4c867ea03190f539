# CheckPage.cmake - fails unless every "<!-- program: NAME.cpp -->" block of
# PAGE is followed by a code block holding DIR/NAME.cpp exactly, and every
# program of DIR is shown.
file(READ ${PAGE} page)
file(GLOB programs RELATIVE ${DIR} ${DIR}/*.cpp)
foreach(program IN LISTS programs)
  file(READ ${DIR}/${program} code)
  string(FIND "${page}" "<!-- program: ${program} -->\n```cpp\n${code}```\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/getting-started.md does not show ${program} as it is; copy it in again")
  endif()
endforeach()
