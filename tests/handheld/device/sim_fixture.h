// A fresh simulated GP2X for each test: headless, on the virtual clock,
// with the memory device open and the registers mapped.
#pragma once

#include <gtest/gtest.h>

#include "gp2x_device.h"
#include "sim/gp2x_sim.h"

class SimDevice : public ::testing::Test {
 public:
  void SetUp() override { Start({}); }

  static void Start(gp2x::sim::Settings settings) {
    settings.headless = true;
    settings.virtualClock = true;
    ASSERT_TRUE(gp2x::sim::Configure(settings));
    ASSERT_TRUE(gp2x::OpenMemoryDevice());
    ASSERT_TRUE(gp2x::MapRegisters());
  }

  static uint16_t* At(uint32_t physical) { return gp2x::sim::PixelsAt(physical); }
};
