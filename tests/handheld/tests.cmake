# The handheld's tests: the device layer against the portable runtime, and
# the binding against the simulated device.
if(TARGET morvane_gp2x_device)
  morvane_add_tests(handheld/device morvane_gp2x_device morvane_runtime morvane_test_binding)
endif()
# The binding's device-side services (input, sound, files) in io/: they
# link without the renderer.
if(TARGET morvane_handheld_io)
  morvane_add_tests(handheld/io morvane_handheld_io morvane_gp2x_device morvane_runtime morvane_test_binding)
endif()
if(TARGET morvane_handheld)
  morvane_add_tests(handheld morvane_handheld)
endif()
