// The handheld 3D renderer object: construction, following a new 2D
// renderer, the scene set-up with its projection, the camera, the cull mode,
// the depth clear, the operations the rasterizer has no means for, and mesh
// drawing from the rasterizer's mesh records.
#include "prismel3d_software.h"

#include <algorithm>
#include <cmath>

#include "graphics3d/camera_math.h"
#include "handheld_prismel.h"
#include "softraster/pipeline/fixed_point.h"
#include "softraster/pipeline/render_context.h"
#include "video_device.h"

Prismel3D* Renderer3D = nullptr;

namespace {

constexpr int32_t kCullFrontFaces = 0x404;
constexpr int32_t kCullBackFaces = 0x405;

}  // namespace

int32_t CullFaceCodeFor(int mode) {
  // The desktop's mode 1 makes clockwise faces the front and culls the back
  // ones, so it drops the triangles that appear counter-clockwise on the
  // screen; mode -1 drops the clockwise ones. The rasterizer's 0x404 keeps
  // the counter-clockwise ones (as the 2D drawing relies on) and 0x405 drops
  // them.
  if (mode == 1) return kCullBackFaces;
  if (mode == -1) return kCullFrontFaces;
  return 0;
}

Prismel3D::Prismel3D(OpenGLPrismel* r) : renderer(r) {
  objects.Resize(kObjectSlotCount);
  transforms.Reset();
  // Records left in the rasterizer by anyone else are not ours.
  recordsSeen = swr::Context().MeshRecords.count;
}

Prismel3D::~Prismel3D() {
  for (int i = 0; i < objects.Count(); ++i) EmptySlot(objects[i], true);
  if (Renderer3D == this) Renderer3D = nullptr;
}

void Prismel3D::AttachRenderer(OpenGLPrismel* r) {
  // When the new renderer's video device reset the rasterizer, the records
  // went with it.
  CheckRecordsAlive();
  renderer = r;
  shadowPass = 0;
}

void Prismel3D::BeginScene(float nearDistance, float farDistance, float fov) {
  SetShadowPass(false);
  viewTangent = ViewTangentFor(fov);
  cameraUp[0] = 0;
  cameraUp[1] = 1;
  cameraUp[2] = 0;
  farPlane = farDistance;
  nearPlane = nearDistance;

  // The aspect of the current 2D viewport, as on the desktop.
  const int32_t* v = renderer ? renderer->Viewport : nullptr;
  const float aspect = v && v[3] != 0 ? static_cast<float>(v[2]) / static_cast<float>(v[3]) : 1.0f;
  if (fov > 0) {
    swr::SetPerspective(fov, aspect, nearDistance, farDistance);
  } else {
    // The desktop's orthographic volume, 100 times the near plane's half
    // height; its bounds are not whole numbers, so they go to the matrix
    // builder in 16.16 rather than through SetOrtho's integers. A field of
    // view of 0 gives a volume of no size, and the identity.
    const float h = ProjectionTangent(-fov * 3.14159265f / 360) * nearDistance * 100;
    swr::BuildOrthoMatrix(swr::Context().Projection, swr::FixedFromFloat(-aspect * h),
                          swr::FixedFromFloat(aspect * h), swr::FixedFromFloat(-h), swr::FixedFromFloat(h),
                          swr::FixedFromFloat(nearDistance), swr::FixedFromFloat(farDistance));
    viewTangent = ViewTangentFor(89);
  }
  swr::SetDepthTest(1);

  sphereMapping = 0;
  techniqueLightOn = 0;
  transforms.Reset();
  cullMode = 0;
  swr::SetCullFace(0);
  textureOffset[0] = textureOffset[1] = 0;
  if (renderer) renderer->BindSpriteTexture(-1, -1, false, nullptr);
  SetCamera(0, 0, 0, 0, 0, -1);
}

void Prismel3D::SetCamera(float ex, float ey, float ez, float tx, float ty, float tz) {
  cameraEye[0] = ex;
  cameraEye[1] = ey;
  cameraEye[2] = ez;
  cameraTarget[0] = tx;
  cameraTarget[1] = ty;
  cameraTarget[2] = tz;
  swr::LookAt(ex, ey, ez, tx, ty, tz, cameraUp[0], cameraUp[1], cameraUp[2]);
  transforms.Reset();
}

void Prismel3D::SetCullMode(int mode) {
  cullMode = static_cast<int8_t>(mode);
  if (mode == 0 || mode == 1 || mode == -1) swr::SetCullFace(CullFaceCodeFor(mode));
}

void Prismel3D::ClearDepth() {
  VideoDevice& video = VideoDevice::Video;
  if (!video.DepthBuffer || video.Width <= 0 || video.Height <= 0) return;
  std::fill(video.DepthBuffer, video.DepthBuffer + static_cast<int64_t>(video.Width) * video.Height,
            static_cast<uint16_t>(0xFFFF));
}

void Prismel3D::ApplyModelTransform() { swr::MultiplyModelView(transforms.ComposedMatrix()); }

// ---- Lights, fog, techniques ----

// The rasterizer draws every mesh unlit and has no fog or techniques.
void Prismel3D::SetLight(int, int32_t, float, float, float, float, float, float, float, bool) {}
void Prismel3D::SetCameraLight(int, int32_t) {}
void Prismel3D::SetFog(int32_t, int, float, float) {}
void Prismel3D::SetShadingRamp(const uint8_t*, int) {}

// ---- Drawing ----

void Prismel3D::DrawMesh(MeshObjectX& mesh, std::vector<int32_t>& records, int startFrame) {
  const int frames = mesh.KeyframeCount();
  if (frames < 1) return;
  CheckRecordsAlive();
  if (static_cast<int>(records.size()) != frames) {
    if (mesh.keyframes[0].triangles.Empty() && !mesh.keyframes[0].packed.Empty()) mesh.BuildDrawData();
    RecordMesh(mesh, records);
  }
  // Records exist only for the mesh's keyframes.
  const int k = std::clamp(startFrame, 0, frames - 1);
  swr::PushModelView();
  swr::MultiplyModelView(transforms.ComposedMatrix());
  swr::DrawMeshes(records[static_cast<size_t>(k)], 1);
  swr::PopModelView();
}

void Prismel3D::DrawObject(int32_t slotNumber, int startFrame, int, float, bool) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot || slot->meshes.Count() < 1) return;
  if (slot->records.size() < static_cast<size_t>(slot->meshes.Count()))
    slot->records.resize(static_cast<size_t>(slot->meshes.Count()));
  if (!slot->multiObject) {
    DrawMesh(slot->meshes[0], slot->records[0], startFrame);
    return;
  }
  const bool ownsTextures = slot->textures.Count() > 0;
  for (int m = 0; m < slot->meshes.Count(); ++m) {
    if (ownsTextures)
      BindSlotImage(*slot, slot->meshes[m].textureA);
    else if (renderer)
      renderer->BindSpriteTexture(-1, -1, false, nullptr);
    DrawMesh(slot->meshes[m], slot->records[static_cast<size_t>(m)], startFrame);
  }
}

void Prismel3D::BindSlotImage(const ObjectSlot& slot, int32_t i) {
  const PixelImage* image =
      i >= 0 && i < slot.textures.Count() && slot.textures[i] != 0 && slot.images ? &slot.images[i] : nullptr;
  if (!image || image->Empty()) {
    if (renderer) renderer->BindSpriteTexture(-1, -1, false, nullptr);
    return;
  }
  swr::SetTexture(image->Pixels, image->Width, image->Height);
  swr::SetColourKey(image->Key, image->HasKey);
}

// ---- Mesh records ----

void Prismel3D::CheckRecordsAlive() {
  // A reset empties the rasterizer's table; ours were all below the count
  // seen at the last reservation.
  if (swr::Context().MeshRecords.count < recordsSeen) {
    ForgetRecords();
    recordsSeen = swr::Context().MeshRecords.count;
  }
}

void Prismel3D::ForgetRecords() {
  for (int i = 0; i < objects.Count(); ++i)
    for (std::vector<int32_t>& r : objects[i].records) r.clear();
  freeRecords.clear();
  recordsHeld = 0;
}

void Prismel3D::ReleaseRecords(std::vector<int32_t>& records) {
  freeRecords.insert(freeRecords.end(), records.begin(), records.end());
  records.clear();
}

void Prismel3D::RecordMesh(MeshObjectX& mesh, std::vector<int32_t>& records) {
  CheckRecordsAlive();
  const size_t frames = static_cast<size_t>(std::max(mesh.KeyframeCount(), 0));
  while (records.size() > frames) {
    freeRecords.push_back(records.back());
    records.pop_back();
  }
  while (records.size() < frames && !freeRecords.empty()) {
    records.push_back(freeRecords.back());
    freeRecords.pop_back();
  }
  if (records.size() < frames) {
    const int32_t missing = static_cast<int32_t>(frames - records.size());
    const int32_t first = swr::ReserveMeshes(missing);
    for (int32_t i = 0; i < missing; ++i) records.push_back(first + i);
    recordsHeld += missing;
    recordsSeen = swr::Context().MeshRecords.count;
  }

  for (size_t k = 0; k < frames; ++k) {
    const MeshFrame& frame = mesh.keyframes[static_cast<int>(k)];
    const int count = frame.triangles.Count() - frame.triangles.Count() % 3;
    scratch.Resize(count * 12);
    bool coloured = false;
    float* out = scratch.data;
    for (int i = 0; i < count; ++i) {
      const MeshDrawVertex& d = frame.triangles[i];
      const float values[12] = {d.position[0], d.position[1], d.position[2], d.normal[0], d.normal[1], d.normal[2],
                                d.u,           d.v,           d.rgb[0],      d.rgb[1],    d.rgb[2],    1.0f};
      std::copy(values, values + 12, out);
      out += 12;
      if (d.rgb[0] != 1 || d.rgb[1] != 1 || d.rgb[2] != 1) coloured = true;
    }
    swr::BeginMesh(records[k]);
    swr::DrawVertexList(swr::kTriangleList, count, scratch.data, 1, 1, 1, coloured ? 1 : 0, 1);
    swr::EndMesh();
  }
}
