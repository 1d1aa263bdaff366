# cvtb_embed_resource(<target> ID <number> TYPE <text> FILE <path> [DEPENDS <target>...])
# Builds the file's bytes into the target as a resource that FindResourceW finds under the
# target's module, the type and the id. The file may itself be made by the build.
set(CVTB_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourceScript.cmake)
function(cvtb_embed_resource target)
  cmake_parse_arguments(R "" "ID;TYPE;FILE" "DEPENDS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_resource_${R_ID}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${R_FILE} -DOUTPUT=${source} -DID=${R_ID} -DTYPE=${R_TYPE}
            -P ${CVTB_EMBED_SCRIPT}
    DEPENDS ${R_FILE} ${R_DEPENDS} ${CVTB_EMBED_SCRIPT}
    COMMENT "Embedding ${R_TYPE} resource ${R_ID} into ${target}")
  target_sources(${target} PRIVATE ${source})
endfunction()
