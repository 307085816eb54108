# The 3D data: object loading against the I/O floor, and expansion speed.
if(TARGET morvane_graphics3d)
  morvane_benchmark(graphics3d graphics3d_bench.cpp morvane_graphics3d morvane_runtime morvane_test_binding)
endif()
