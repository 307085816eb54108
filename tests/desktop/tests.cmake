# The desktop binding's tests. They link the real binding (its exit path
# included), so a test that ends the program sees the program's own exit.
# The *_gui_test files need a display (Xvfb with Mesa's software OpenGL).
find_package(X11 REQUIRED)
morvane_add_tests(desktop morvane_desktop X11::X11)
# The tests that start the built program (the script test needs no display).
foreach(target test_desktop_program_gui_test test_desktop_program_script_test)
  if(TARGET ${target} AND TARGET blastwick-win32)
    target_compile_definitions(${target} PRIVATE BLASTWICK_PROGRAM="$<TARGET_FILE:blastwick-win32>")
    add_dependencies(${target} blastwick-win32)
  endif()
endforeach()
