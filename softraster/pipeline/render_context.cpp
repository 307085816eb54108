// The render context and its state operations: buffers, viewport,
// projection, the modelview stack, look-at, texture, colour key, culling and
// the depth test. Floats are converted to 16.16 once, here, saturating.
#include "softraster/pipeline/render_context.h"

namespace swr {

RenderContext TheRenderContext;

RenderContext::RenderContext() = default;
RenderContext::~RenderContext() = default;

namespace {

// The smallest squared length that the inverse square root is given as it
// stands: 128 in 16.16 (1/512), a vector of about 1/23 unit.
constexpr int64_t kShortestSquaredLength = 128;

// v normalised with the inverse square root of its squared length, the
// 16.16 sum of the squares. That works as it stands from about 1/23 unit to
// about 181 units: each component comes out within 360 units (0.55 %) of
// the exact one, the long end being the worst, where the root has few
// significant units. Outside that range the plain steps fail: from about
// 181 units on the sum no longer fits 32 bits, and below 128 its truncation
// costs more than anywhere inside the range (500 units just below, 1,000
// below 1/32 unit, 10,000 at 1/128; below 1/256 unit the sum is 0).
// There the vector is first scaled by a power of two, to below 2.0 per
// component or up to a component of at least half a unit: the direction is
// what counts, and the root then keeps its full precision.
void Normalise(int64_t v[3], int32_t out[3]) {
  auto beyond = [&v](int64_t limit) {
    for (int i = 0; i < 3; ++i) {
      if (v[i] >= limit || v[i] <= -limit) return true;
    }
    return false;
  };
  auto squaredLength = [&v]() { return (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) >> 16; };
  // Components from 2^30 on could overflow the sum itself.
  if (beyond(int64_t{1} << 30) || squaredLength() > INT32_MAX) {
    while (beyond(int64_t{1} << 17)) {
      for (int i = 0; i < 3; ++i) v[i] >>= 1;
    }
  } else if ((v[0] | v[1] | v[2]) != 0 && squaredLength() < kShortestSquaredLength) {
    while (!beyond(int64_t{1} << 15)) {
      for (int i = 0; i < 3; ++i) v[i] *= 2;
    }
  }
  const int64_t lengthSquared = squaredLength();
  const int32_t n = FixedInvSqrt(static_cast<int32_t>(lengthSquared));
  for (int i = 0; i < 3; ++i) out[i] = Low32((v[i] * n) >> 16);
}

}  // namespace

void ResetContext(uint16_t* colour, uint16_t* depth, int32_t pitch, int32_t height) {
  RenderContext& c = Context();
  c.ColourKey = 0xF810;
  c.ColourKeyEnabled = 1;
  c.RecordingSlot = -1;
  c.ColourBuffer = colour;
  c.DepthBuffer = depth;
  c.Pitch = pitch > 0 ? pitch : 0;
  c.BufferHeight = height > 0 ? height : 0;
  c.DepthTest = 0;
  c.MeshRecords.Release();
  c.Rasterizer.Subdivide = false;
  // A rectangle set for earlier, larger buffers is cut back into these.
  RasterizerSubdivAffine& r = c.Rasterizer;
  r.SetClipRect(r.MinX, r.MinY, r.MaxX - r.MinX, r.MaxY - r.MinY);
}

void SetFrameBuffers(uint16_t* colour, uint16_t* depth) {
  Context().ColourBuffer = colour;
  Context().DepthBuffer = depth;
}

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderContext& c = Context();
  c.Geometry.SetViewport(x, y, width, height);
  // The rectangle is clamped to 0 below and to the pitch and buffer height
  // above, so no viewport reaches outside the buffers.
  c.Rasterizer.SetClipRect(x, y, width, height);
}

void SetOrtho(int32_t left, int32_t right, int32_t bottom, int32_t top, float nearZ, float farZ) {
  BuildOrthoMatrix(Context().Projection, FixedFromInt(left), FixedFromInt(right), FixedFromInt(bottom),
                   FixedFromInt(top), FixedFromFloat(nearZ), FixedFromFloat(farZ));
}

void SetFrustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
  BuildFrustumMatrix(Context().Projection, FixedFromFloat(left), FixedFromFloat(right), FixedFromFloat(bottom),
                     FixedFromFloat(top), FixedFromFloat(nearZ), FixedFromFloat(farZ));
}

void SetPerspective(float fovyDegrees, float aspect, float nearZ, float farZ) {
  BuildPerspectiveMatrix(Context().Projection, FixedFromFloat(fovyDegrees), FixedFromFloat(aspect),
                         FixedFromFloat(nearZ), FixedFromFloat(farZ));
}

void LoadIdentityModelView() {
  RenderContext& c = Context();
  c.ModelView[c.ModelViewTop] = FixedMatrix::Identity();
}

void PushModelView() {
  RenderContext& c = Context();
  if (c.ModelViewTop >= kModelViewDepth - 1) return;  // no free entry: ignored
  c.ModelView[c.ModelViewTop + 1] = c.ModelView[c.ModelViewTop];
  ++c.ModelViewTop;
}

void PopModelView() {
  RenderContext& c = Context();
  if (c.ModelViewTop > 0) --c.ModelViewTop;
}

void MultiplyModelView(const float m[16]) {
  if (m == nullptr) return;
  FixedMatrix factor;
  // Column order in: element k is row k mod 4, column k div 4.
  for (int k = 0; k < 16; ++k) factor.m[4 * (k % 4) + k / 4] = FixedFromFloat(m[k]);
  RenderContext& c = Context();
  c.ModelView[c.ModelViewTop] = MultiplyMatrices(c.ModelView[c.ModelViewTop], factor);
}

void LookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX, float upY,
            float upZ) {
  const int32_t eye[3] = {FixedFromFloat(eyeX), FixedFromFloat(eyeY), FixedFromFloat(eyeZ)};
  const int32_t target[3] = {FixedFromFloat(targetX), FixedFromFloat(targetY), FixedFromFloat(targetZ)};
  const int64_t up[3] = {FixedFromFloat(upX), FixedFromFloat(upY), FixedFromFloat(upZ)};

  int64_t toward[3];
  for (int i = 0; i < 3; ++i) toward[i] = int64_t{target[i]} - eye[i];
  int32_t f[3];
  Normalise(toward, f);

  // side = forward x up, each component one 64-bit difference shifted once.
  int64_t side[3] = {(f[1] * up[2] - f[2] * up[1]) >> 16, (f[2] * up[0] - f[0] * up[2]) >> 16,
                     (f[0] * up[1] - f[1] * up[0]) >> 16};
  int32_t s[3];
  Normalise(side, s);

  // true up = side x forward, not normalised (both are unit length).
  const int32_t u[3] = {Low32((Mul64(s[1], f[2]) - Mul64(s[2], f[1])) >> 16),
                        Low32((Mul64(s[2], f[0]) - Mul64(s[0], f[2])) >> 16),
                        Low32((Mul64(s[0], f[1]) - Mul64(s[1], f[0])) >> 16)};

  FixedMatrix view{};
  for (int i = 0; i < 3; ++i) {
    view.m[i] = s[i];
    view.m[4 + i] = u[i];
    view.m[8 + i] = WrapNeg(f[i]);
  }
  view.m[15] = kFixedOne;
  FixedMatrix translate = FixedMatrix::Identity();
  translate.m[3] = Saturate32(-int64_t{eye[0]});
  translate.m[7] = Saturate32(-int64_t{eye[1]});
  translate.m[11] = Saturate32(-int64_t{eye[2]});
  RenderContext& c = Context();
  c.ModelView[c.ModelViewTop] = MultiplyMatrices(view, translate);
}

void SetTexture(const uint16_t* texels, int32_t width, int32_t height) {
  RenderContext& c = Context();
  if (texels == nullptr || width < 1 || height < 1) {
    c.Texels = nullptr;
    c.TextureWidth = 0;
    c.TextureHeight = 0;
    return;
  }
  c.Texels = texels;
  c.TextureWidth = width;
  c.TextureHeight = height;
}

void SetColourKey(uint16_t key, uint8_t enabled) {
  Context().ColourKey = key;
  Context().ColourKeyEnabled = enabled;
}

void SetCullFace(int32_t face) {
  // The triangle class each mode drops: see EmitTriangles.
  const int32_t mode = face == 0x404 ? 2 : (face == 0x405 ? 1 : 0);
  Context().Geometry.SetCullMode(mode);
}

void SetDepthTest(int32_t flag) { Context().DepthTest = flag != 0 ? 1 : 0; }

}  // namespace swr
