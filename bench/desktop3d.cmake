# The desktop 3D renderer: keyframed meshes through the 3D commands against
# plain OpenGL vertex buffers.
if(TARGET morvane_desktop AND TARGET morvane_graphics3d)
  morvane_benchmark(desktop3d ${CMAKE_CURRENT_SOURCE_DIR}/desktop3d_bench.cpp morvane_desktop)
endif()
