# The software renderer's triangle rasterizer against a plain float one.
if(TARGET morvane_softraster)
  morvane_benchmark(softraster softraster_bench.cpp morvane_softraster morvane_runtime morvane_test_binding)
endif()
