# The software renderer's tests: the pipeline (front end, fixed point, geometry
# stage) and the primitives (rasterizers and span fillers).
if(TARGET morvane_softraster)
  morvane_add_tests(softraster/pipeline morvane_softraster morvane_runtime morvane_test_binding)
  morvane_add_tests(softraster/primitives morvane_softraster morvane_runtime morvane_test_binding)
endif()
