# The handheld renderer on the simulated device.
if(TARGET morvane_handheld)
  morvane_benchmark(handheld_blit handheld_blit_bench.cpp morvane_handheld)
endif()
