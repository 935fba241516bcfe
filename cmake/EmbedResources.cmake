# quillmox_embed_resources(OUTPUT out.cpp NAMES a b FILES fa fb)
# Writes, when the build is configured, a C++ file holding each file byte for byte as an entry of
# the core's resource table.
set(QUILLMOX_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake")

function(quillmox_embed_resources)
  cmake_parse_arguments(ARG "" "OUTPUT" "NAMES;FILES" ${ARGN})
  set(OUTPUT "${ARG_OUTPUT}")
  set(NAMES "${ARG_NAMES}")
  set(FILES "${ARG_FILES}")
  include("${QUILLMOX_EMBED_SCRIPT}")
endfunction()
