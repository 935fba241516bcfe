# quillmox_gzip(INPUT OUTPUT): a build step that compresses INPUT into OUTPUT for installing, as
# Debian wants manual pages and change logs: gzip -9n, the best compression, with neither a name
# nor a time stamp in the header, so a build repeats byte for byte.
find_program(QUILLMOX_GZIP gzip REQUIRED)
function(quillmox_gzip input output)
  add_custom_command(OUTPUT "${output}" COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" "${QUILLMOX_GZIP}" "${input}" "${output}"
                     DEPENDS "${input}" VERBATIM)
endfunction()
