# The handheld binding's own parser of outside input: the touch calibration
# file. Plain C++, so it builds without the handheld program.
morvane_fuzzer(touch_calibration touch_calibration_fuzz.cpp morvane_runtime)
target_sources(fuzz_touch_calibration PRIVATE ${CMAKE_SOURCE_DIR}/handheld/touch_calibration.cpp)
target_include_directories(fuzz_touch_calibration PRIVATE ${CMAKE_SOURCE_DIR}/handheld)
