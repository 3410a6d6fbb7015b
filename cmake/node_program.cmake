# The program built by emscripten to run under node: the same sources as
# the native program, quelmar.js and quelmar.wasm, and a launcher
# `quelmar` beside them that runs it as a program.
#
#   emcmake cmake -S . -B build/node -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/node
#
# (emscripten's tools need NODE_PATH=/usr/share/nodejs on Debian.)
#
# Its files are the real ones, through node's own file functions
# (NODERAWFS); main's status is node's exit status; standard input is
# read as a pipe, one blocking read at a time.

# The digest, to compare with the native program's numerics bit for bit.
include(${CMAKE_CURRENT_LIST_DIR}/digest.cmake)

foreach(target quelmar quelmar_digest)
  target_link_options(${target} PRIVATE
    -sNODERAWFS=1
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    -sENVIRONMENT=node
    --pre-js ${CMAKE_CURRENT_LIST_DIR}/node_environment.js)
endforeach()

# Node 18 and 20 would load the .wasm with fetch, which cannot read a
# file: the launcher turns fetch off.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/quelmar
     CONTENT "#!/bin/sh\n# Runs the WebAssembly build under node as a program.\nexec node --no-experimental-fetch \"$(dirname \"$0\")/$<TARGET_FILE_NAME:quelmar>\" \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
