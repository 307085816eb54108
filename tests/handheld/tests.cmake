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
# The program end to end on the simulated console (it runs the built
# program; golden frames in program/golden/).
if(TARGET blastwick-gp2x)
  morvane_add_tests(handheld/program morvane_runtime morvane_test_binding)
  target_compile_definitions(test_handheld_program_blastwick_gp2x_test PRIVATE
    BLASTWICK_GP2X_PROGRAM="$<TARGET_FILE:blastwick-gp2x>"
    BLASTWICK_GP2X_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/handheld/program/golden")
  add_dependencies(test_handheld_program_blastwick_gp2x_test blastwick-gp2x)
endif()
