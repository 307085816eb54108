# The desktop binding's tests. They link the real binding (its exit path
# included), so a test that ends the program sees the program's own exit.
# The *_gui_test files need a display (Xvfb with Mesa's software OpenGL).
find_package(X11 REQUIRED)
morvane_add_tests(desktop morvane_desktop X11::X11)
if(TARGET test_desktop_program_gui_test AND TARGET blastwick-win32)
  target_compile_definitions(test_desktop_program_gui_test PRIVATE BLASTWICK_PROGRAM="$<TARGET_FILE:blastwick-win32>")
  add_dependencies(test_desktop_program_gui_test blastwick-win32)
endif()
