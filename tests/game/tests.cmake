# The game's tests.
#
# The rules and screens are tested against a scripted engine: the game
# library is linked with tests/game/scripted_engine.cpp in front of the
# runtime, and the linker keeps the first definition of a command, so the
# scripted clock, random generator, pointer, keys and drawing stand in for
# the runtime's own. The *_gui_test files drive the built desktop program
# under X instead (the score test runs it beside the handheld program), and
# the resources test runs the artwork generator.
add_library(blastwick_scripted_engine OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/game/scripted_engine.cpp)
target_link_libraries(blastwick_scripted_engine PUBLIC blastwick_game)

file(GLOB blastwick_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/game/*_test.cpp)
foreach(src ${blastwick_test_sources})
  get_filename_component(name ${src} NAME_WE)
  if(name MATCHES "_gui_test$" AND NOT TARGET morvane_desktop)
    continue()  # they drive the desktop program
  endif()
  set(target test_game_${name})
  add_executable(${target} ${src})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support ${CMAKE_CURRENT_SOURCE_DIR}/game)
  set(labels game)
  set(serial FALSE)
  if(name MATCHES "_gui_test$")
    set(labels game-gui)  # a single label: "-L gui" picks the display tests
    # Display tests run one at a time, as the project's other display tests.
    set(serial TRUE)
    find_package(X11 REQUIRED)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/desktop)
    target_link_libraries(${target} PRIVATE X11::X11 X11::Xtst PNG::PNG)
    if(TARGET blastwick-win32)
      target_compile_definitions(${target} PRIVATE BLASTWICK_PROGRAM="$<TARGET_FILE:blastwick-win32>")
      add_dependencies(${target} blastwick-win32)
    endif()
    # The score test runs the handheld program beside the desktop one, both
    # on the README's example script.
    target_compile_definitions(${target} PRIVATE BLASTWICK_EXAMPLE_SCRIPT="${CMAKE_SOURCE_DIR}/examples/play.txt")
    if(TARGET blastwick-gp2x)
      target_compile_definitions(${target} PRIVATE BLASTWICK_GP2X_PROGRAM="$<TARGET_FILE:blastwick-gp2x>")
      add_dependencies(${target} blastwick-gp2x)
    endif()
  elseif(name STREQUAL "resources_test")
    target_link_libraries(${target} PRIVATE morvane_runtime morvane_test_binding)
    target_compile_definitions(${target} PRIVATE
      BLASTWICK_MAKE_RESOURCES="$<TARGET_FILE:blastwick_make_resources>")
    add_dependencies(${target} blastwick_make_resources)
  else()
    target_link_libraries(${target} PRIVATE blastwick_scripted_engine blastwick_game morvane_runtime
      morvane_test_binding)
    target_link_options(${target} PRIVATE -Wl,--allow-multiple-definition)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  morvane_program_lock(${src} lock)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}" TIMEOUT 180 RUN_SERIAL ${serial}
                         ENVIRONMENT LIBGL_ALWAYS_SOFTWARE=1 ${lock})
endforeach()
