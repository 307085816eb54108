# The software renderer: random vertex lists through the whole pipeline.
if(TARGET morvane_softraster)
  morvane_fuzzer(swr_vertex_list ${CMAKE_CURRENT_LIST_DIR}/swr_vertex_list_fuzz.cpp morvane_softraster morvane_runtime)
endif()
