# The simulated GP2X's own parsers (input script, capture list).
if(TARGET morvane_gp2x_device)
  morvane_fuzzer(sim_input_script sim_input_script_fuzz.cpp morvane_gp2x_device morvane_runtime)
endif()
