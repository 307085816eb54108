# Object files of the 3D data: the binary form, the text form and the
# multi-object descriptions.
if(TARGET morvane_graphics3d)
  morvane_fuzzer(ddd_binary ddd_binary_fuzz.cpp morvane_graphics3d morvane_runtime)
  morvane_fuzzer(ddd_text ddd_text_fuzz.cpp morvane_graphics3d morvane_runtime)
  morvane_fuzzer(multi_object multi_object_fuzz.cpp morvane_graphics3d morvane_runtime)
endif()
