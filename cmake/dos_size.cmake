# Reports a .COM's size and how much of its 64 KiB segment code, data and .bss take.
file(SIZE ${COM} bytes)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __bss_end" found "${symbols}")
math(EXPR bss_end "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
math(EXPR stack "65532 - ${bss_end}")
get_filename_component(name ${COM} NAME)
message(STATUS "${name}: ${bytes} bytes; image and .bss end at ${bss_end}, ${stack} bytes of stack")
