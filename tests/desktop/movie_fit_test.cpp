// Where a movie's picture lands in the window.
#include <gtest/gtest.h>

#include "movie_player.h"

namespace {

TEST(MovieFit, ThePictureKeepsItsShapeAndIsCentred) {
  const struct {
    int sw, sh, cw, ch;
    int x, y, width, height;
  } cases[] = {
      {320, 200, 640, 480, 0, 40, 640, 400},   // scale 2, bars above and below
      {640, 480, 640, 480, 0, 0, 640, 480},    // exact fit
      {100, 100, 640, 480, 80, 0, 480, 480},   // bars left and right
      {1920, 1080, 640, 480, 0, 60, 640, 360}, // shrunk
      {3, 7, 10, 10, 3, 0, 4, 10},             // truncated width, halves truncated
      {320, 200, 1, 1, 0, 0, 1, 0},            // too small to show a row
      {0, 200, 640, 480, 0, 0, 0, 0},          // no picture
      {320, -1, 640, 480, 0, 0, 0, 0},
      {320, 200, 0, 480, 0, 0, 0, 0},          // no client area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.cw << "x" << c.ch);
    MovieRect r = FitMovie(c.sw, c.sh, c.cw, c.ch);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
}

}  // namespace
