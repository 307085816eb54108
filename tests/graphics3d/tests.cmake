# Tests of the portable 3D data.
if(TARGET morvane_graphics3d)
  morvane_add_tests(graphics3d morvane_graphics3d morvane_runtime morvane_test_binding)
endif()
