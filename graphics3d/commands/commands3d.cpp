/*
 * Turns each 3D command's doubles into the integers, floats and colours the renderers take, then
 * forwards the call to Renderer3D, or to Renderer for sprite textures, billboards and 3D text.
 * Every forward waits on Ready(), but some commands record their values first, so those values
 * take effect on later calls. Begin3DScene resets the lights, the object textures and the cull
 * mode, so it comes before a scene's drawing. The object draws rebind the textures kept in
 * Command3DState, and billboards restore the cull mode kept there. In debug mode the collision
 * commands also draw the shape they tested.
 */
#include "commands3d.h"

#include <cmath>
#include <string>

#include "engine_lifecycle.h"
#include "opengl_prismel.h"
#include "prismel3d.h"
#include "prismel3d_queries.h"
#include "runtime/error_log.h"
#include "runtime/error_state.h"
#include "runtime/graphics/command_numbers.h"
#include "runtime/graphics/graphics_commands.h"
#include "runtime/numbers.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"

// Global command state; Init3DCommandState resets it to the defaults in Command3DStateRecord.
Command3DStateRecord Command3DState;

namespace {

using morvane::ToInt;

float F(double value) { return morvane::ToFloat(value); }
int32_t Colour(double value) { return morvane::ToColour(value); }

// A value that is not 0 (not a number counts as true).
bool Flag(double value) { return !(value == 0); }

// The 3D renderer exists and works on the current 2D renderer.
bool Ready() { return Renderer3D != nullptr && Renderer != nullptr && Renderer3D->renderer == Renderer; }

bool Debugging() { return ProjectSettings.debugMode != 0; }

// Rebinding before every object draw means the draw uses the textures last given to
// SetObjectTextures, even if another sprite texture was bound in between.
void BindObjectTextures() {
  Renderer->BindSpriteTexture(Command3DState.textureA, Command3DState.textureB, Command3DState.useMipmaps != 0,
                              nullptr);
}

// The meshes of a slot that have keyframes, in order.
template <class Visit>
void ForMeshesWithKeyframes(ObjectSlot& slot, Visit visit) {
  // Meshes without keyframes are skipped, so they are neither counted nor searched; visit returns
  // false to stop the walk early.
  for (int m = 0; m < slot.meshes.Count(); ++m)
    if (slot.meshes[m].KeyframeCount() > 0)
      if (!visit(slot.meshes[m])) return;
}

}  // namespace

void Init3DCommandState() { Command3DState = Command3DStateRecord{}; }

// ---- Scene, camera and textures ----

void Begin3DScene(double nearPlane, double farPlane, double fov) {
  if (!Ready()) return;
  Renderer3D->PrepareSceneDepth();
  Renderer3D->BeginScene(F(nearPlane), F(farPlane), F(fov));
  // Both the renderer and the remembered mode go to 0, so a billboard drawn in this scene restores
  // 0 unless SetCullMode changes it.
  Command3DState.rememberedCullMode = 0;
  Renderer3D->SetCullMode(0);
  // Every light off with the flags: a light left on from an earlier scene
  // would otherwise light this one without being recorded.
  for (int i = 0; i < 8; ++i)
    if (Renderer3D->enabledLights & (1u << i)) Renderer3D->SetLight(i, 0, 0, 0, 0, 0, 0, 0, 0, false);
  Renderer3D->enabledLights = 0;
  Renderer3D->techniqueLightOn = 0;
  // With both textures at -1 and unbound, objects draw untextured until SetObjectTextures is
  // called.
  Command3DState.textureA = Command3DState.textureB = -1;
  Renderer->BindSpriteTexture(-1, -1, Command3DState.useMipmaps != 0, nullptr);
}

void Leave3DMode() {
  if (!Ready()) return;
  Renderer3D->SetShadowPass(false);
  Renderer->SetViewport(0, 0, 0, 0);
}

void ClearDepthBuffer() {
  if (Ready()) Renderer3D->ClearDepth();
}

void SetCamera(double ex, double ey, double ez, double tx, double ty, double tz) {
  if (Ready()) Renderer3D->SetCamera(F(ex), F(ey), F(ez), F(tx), F(ty), F(tz));
}

void SetCameraUp(double x, double y, double z) {
  if (Ready()) Renderer3D->SetCameraUp(F(x), F(y), F(z));
}

void SetCullMode(double value) {
  // Only the sign counts: 2.5 gives 1 and -0.1 gives -1. NaN fails both tests and gives -1. The
  // mode is remembered even without a renderer, for later billboards.
  const int mode = value == 0 ? 0 : (value > 0 ? 1 : -1);
  Command3DState.rememberedCullMode = mode;
  if (Ready()) Renderer3D->SetCullMode(mode);
}

// Only stored; it applies at the next texture bind.
void SetTextureMipmapping(double flag) { Command3DState.useMipmaps = ToInt(flag); }

// Stored even when not Ready, so a later object draw binds these textures.
void SetObjectTextures(double a, double b) {
  Command3DState.textureA = ToInt(a);
  Command3DState.textureB = ToInt(b);
  if (Ready()) BindObjectTextures();
}

void SetTextureOffset(double du, double dv) {
  if (Ready()) Renderer3D->SetTextureOffset(F(du), F(dv));
}

void SetSphereMapping(double flag) {
  if (Ready()) Renderer3D->sphereMapping = Flag(flag) ? 1 : 0;
}

void SetFog(double colour, double exponential, double startOrDensity, double end) {
  if (Ready()) Renderer3D->SetFog(Colour(colour), ToInt(exponential), F(startOrDensity), F(end));
}

// ---- Lights and shading ----

void SetLight(double n, double colour, double x, double y, double z, double dx, double dy, double dz,
              double cutoff) {
  if (!Ready()) return;
  Renderer3D->SetLight(ToInt(n), Colour(colour), F(x), F(y), F(z), F(dx), F(dy), F(dz), F(cutoff), Debugging());
}

void SetCameraLight(double n, double colour) {
  if (Ready()) Renderer3D->SetCameraLight(ToInt(n), Colour(colour));
}

void SetShadingRamp(EngineArray<double>& ramp) {
  const int n = ramp.extent1;
  // An empty ramp raises error 9.
  if (n < 1) FailWithError(9);
  GrowableArray<uint8_t> bytes{128, 512};
  bytes.Resize(n);
  for (int i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(morvane::ToInt64(ramp.At(i) * 255)) & 0xFF);
  if (Ready()) Renderer3D->SetShadingRamp(bytes.data, n);
}

void UseShader(double n) {
  if (Ready()) Renderer3D->UseShader(ToInt(n));
}

void ReportShaderError(const char* text) {
  if (Debugging()) {
    // A null text is reported as the word NULL; only the debug output gets a trailing newline.
    std::string line = text ? text : "NULL";
    line += "\n";
    DebugOutput(line.c_str());
    return;
  }
  AppendErrorLog(text ? text : "NULL");
}

double LoadShader(double n, const EngineString& vertexFile, const EngineString& fragmentFile) {
  if (!Ready()) return 0;
  return morvane::Truth(Renderer3D->LoadShader(ToInt(n), vertexFile.CStr(), fragmentFile.CStr(), ReportShaderError));
}

void SetShaderUniform(const EngineString& name, double value) {
  if (Ready()) Renderer3D->SetShaderUniform(name.CStr(), F(value));
}

// ---- Objects ----

void SetNormalMode(double mode) {
  // The C++ remainder keeps the sign, so 4 gives 1 and -1 stays -1.
  if (Ready()) Renderer3D->normalMode = ToInt(mode) % 3;
}

void BeginObject(double slot) {
  if (Ready()) Renderer3D->BeginObject(ToInt(slot), 1);
}

void AddObjectVertex(double x, double y, double z, double u, double v, double colour) {
  if (Ready()) Renderer3D->AddObjectVertex(F(x), F(y), F(z), F(u), F(v), Colour(colour));
}

void StartObjectStrip() {
  if (Ready()) Renderer3D->StartObjectPrimitive(1);
}

void EndObject() {
  if (Ready()) Renderer3D->EndObject();
}

double SaveObject(const EngineString& name, double slot) {
  if (!Ready()) return 0;
  return morvane::Truth(Renderer3D->SaveObject(name.CStr(), ToInt(slot)));
}

double LoadObject(EngineString& name, double slot) {
  if (!Ready()) return 0;
  char resolved[MediaArchive::kPathSize] = {};
  // On a failed lookup or an empty resolved path, the caller's variable is cleared and the command
  // answers 0 without loading.
  if (!OpenPackedMedia(MediaPackRecord, name.CStr(), resolved) || resolved[0] == '\0') {
    name = "";
    return 0;
  }
  name = resolved;
  return morvane::Truth(Renderer3D->LoadObject(resolved, ToInt(slot)));
}

void DrawObject(double slot, double keyframe) {
  if (!Ready()) return;
  BindObjectTextures();
  const int k = ToInt(keyframe);
  // Passing the same keyframe twice with fraction 0 draws that keyframe unblended.
  Renderer3D->DrawObject(ToInt(slot), k, k, 0.0f, false);
}

void DrawObjectFrames(double slot, double keyframeA, double keyframeB, double fraction, double wrap) {
  if (!Ready()) return;
  BindObjectTextures();
  Renderer3D->DrawObject(ToInt(slot), ToInt(keyframeA), ToInt(keyframeB), F(fraction), Flag(wrap));
}

double CountObjectFaces(double slot) {
  ObjectSlot* s = Ready() ? Renderer3D->Slot(ToInt(slot)) : nullptr;
  if (!s) return 0;
  int64_t vertices = 0;
  ForMeshesWithKeyframes(*s, [&](MeshObjectX& mesh) {
    // Only keyframe 0 is counted. Vertices are summed over all meshes before dividing, so meshes
    // of 6 and 5 vertices give 11 / 3 = 3 faces.
    vertices += mesh.keyframes[0].triangles.Count();
    return true;
  });
  return static_cast<double>(vertices / 3);
}

void GetObjectFace(double slot, double keyframe, double face, EngineArray<double>& out) {
  // The output is sized 3 by 9 before any check, so it has this shape even when no face is found.
  out.Dimension(3, 9, 0, 0);
  ObjectSlot* s = Ready() ? Renderer3D->Slot(ToInt(slot)) : nullptr;
  const int64_t wanted = morvane::ToInt64(face);
  if (!s || wanted < 0) return;
  const int k = ToInt(keyframe);
  int64_t before = 0;
  ForMeshesWithKeyframes(*s, [&](MeshObjectX& mesh) {
    const MeshFrame* frame = mesh.Keyframe(k);
    // A mesh lacking keyframe k counts as having no faces. Because wanted is never below before
    // here, the null frame is skipped and never read.
    const int64_t faces = frame ? frame->triangles.Count() / 3 : 0;
    // Faces are numbered across meshes in order. For example, with 4 faces in the first mesh and
    // 10 in the second, face 6 skips the first (before = 4) and reads face 2, vertices 6 to 8, of
    // the second.
    if (wanted >= before + faces) {
      before += faces;
      return true;
    }
    const int f = static_cast<int>(wanted - before);
    for (int corner = 0; corner < 3; ++corner) {
      const MeshDrawVertex& v = frame->triangles[f * 3 + corner];
      // Each row holds x, y, z, u, v, colour, nx, ny, nz. The colour is read as unsigned 32 bits,
      // so negative colours come back as large positive numbers.
      const double values[9] = {v.position[0], v.position[1], v.position[2], v.u, v.v,
                                static_cast<double>(static_cast<uint32_t>(v.colour)),
                                v.normal[0], v.normal[1], v.normal[2]};
      for (int j = 0; j < 9; ++j) out.At(corner, j) = values[j];
    }
    return false;
  });
}

// ---- Model transform ----

void SetModelPosition(double x, double y, double z) {
  if (Ready()) Renderer3D->transforms.SetPosition(F(x), F(y), F(z));
}

void SetModelScale(double x, double y, double z) {
  if (Ready()) Renderer3D->transforms.SetScale(F(x), F(y), F(z));
}

void RotateModel(double angle, double x, double y, double z) {
  if (Ready()) Renderer3D->transforms.QueueRotation(F(angle), F(x), F(y), F(z));
}

void MultiplyModelMatrix(EngineArray<double>& matrix) {
  // Anything but a one-dimensional array of exactly 16 elements is ignored.
  if (!Ready() || matrix.dimensions != 1 || matrix.extent1 != 16) return;
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = F(matrix.At(i));
  Renderer3D->transforms.QueueMatrix(m);
}

void PushModelTransform() {
  if (Ready()) Renderer3D->transforms.Push();
}

void PopModelTransform() {
  if (Ready()) Renderer3D->transforms.Pop();
}

// ---- Collision and picking ----

double CollideObjectSphere(double slot, double keyframe, double radius, double x, double y, double z) {
  if (!Ready()) return 0;
  const float centre[3] = {F(x), F(y), F(z)};
  const bool hit = Renderer3D->CollideObjectSphere(ToInt(slot), ToInt(keyframe), F(radius), centre[0], centre[1],
                                                   centre[2]);
  // The tested sphere is drawn in one colour and line width for a hit, another for a miss.
  if (Debugging())
    Renderer3D->DrawWireSphere(centre, F(radius), hit ? 0x0000FF : 0x00FF00, static_cast<int16_t>(hit ? 5 : 1));
  return morvane::Truth(hit);
}

double CollideObjectBox(double slot, double keyframe, double x, double y, double z, double width, double height) {
  if (!Ready()) return 0;
  const float centre[3] = {F(x), F(y), F(z)};
  // The box is axis-aligned in world space, with width along x and z and height along y. For
  // example, width 4 and height 2 give half axes (2,0,0), (0,0,2) and (0,1,0).
  const float a[3] = {F(width / 2), 0, 0}, b[3] = {0, 0, F(width / 2)}, d[3] = {0, F(height / 2), 0};
  const bool hit = Renderer3D->CollideObjectBox(ToInt(slot), ToInt(keyframe), centre, a, b, d);
  if (Debugging())
    Renderer3D->DrawWireBox(centre, a, b, d, hit ? 0x0000FF : 0x00FF00, static_cast<int16_t>(hit ? 5 : 1));
  return morvane::Truth(hit);
}

double CollideObjectRay(double slot, double keyframe, double ox, double oy, double oz, double dx, double dy,
                        double dz) {
  if (!Ready()) return 0;
  const float origin[3] = {F(ox), F(oy), F(oz)};
  const float direction[3] = {F(dx), F(dy), F(dz)};
  const float distance = Renderer3D->CollideObjectRay(ToInt(slot), ToInt(keyframe), origin, direction);
  if (Debugging()) {
    const float d2 = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    const float q = d2 * d2;
    // For a unit direction, q is 1, so the line ends at the hit distance, or 1000 units out on a
    // miss (distance 0).
    const float t = q != 0 ? (distance != 0 ? distance : 1000.0f) / q : 0;
    const float to[3] = {origin[0] + direction[0] * t, origin[1] + direction[1] * t, origin[2] + direction[2] * t};
    // There are three colours: a hit ahead, a hit behind the origin, and no hit; either kind of
    // hit is drawn 5 wide.
    const int32_t colour = distance > 0 ? 0x00FF00 : (distance < 0 ? 0x00FFFF : 0x0000FF);
    Renderer3D->DrawLine(origin, to, colour, distance != 0 ? 5.0f : 1.0f);
  }
  return distance;
}

// The projections count window y from the bottom, the commands from the top
// of the window: both turn it over the window's height (not the viewport's),
// the same way, so that projecting and unprojecting are inverses for every
// viewport.
void ProjectPoint(double x, double y, double z, double& windowX, double& windowY, double& depth) {
  if (!Ready()) return;
  float wx = 0, wy = 0, wz = 0;
  // If the projection fails, the output variables keep their previous values.
  if (!ProjectToWindow(F(x), F(y), F(z), wx, wy, wz)) return;
  windowX = wx;
  // For example, with a window 600 high, a projected y of 100 from the bottom becomes 500 from the
  // top.
  windowY = Renderer->ScreenHeight - static_cast<double>(wy);
  depth = wz;
}

void UnprojectPoint(double windowX, double windowY, double depth, double& x, double& y, double& z) {
  if (!Ready()) return;
  const float fromBottom = static_cast<float>(Renderer->ScreenHeight) - F(windowY);
  float ox = 0, oy = 0, oz = 0;
  if (!UnprojectFromWindow(F(windowX), fromBottom, F(depth), ox, oy, oz)) return;
  x = ox;
  y = oy;
  z = oz;
}

// ---- Debug and 2D-in-3D drawing ----

void DrawAxes3D(double x, double y, double z) {
  if (Ready()) Renderer3D->DrawAxes(F(x), F(y), F(z));
}

void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, double colour) {
  if (!Ready()) return;
  const float from[3] = {F(x1), F(y1), F(z1)}, to[3] = {F(x2), F(y2), F(z2)};
  // The width is clamped to the range 1 to 512. Since fmax returns 1 when the width is NaN, NaN
  // draws 1 wide, and 1000 draws 512.
  const float w = std::fmin(std::fmax(F(width), 1.0f), 512.0f);
  Renderer3D->DrawLine(from, to, Colour(colour), w);
}

void DrawPoint3D(double x, double y, double z, double size, double colour) {
  if (!Ready()) return;
  const float p[3] = {F(x), F(y), F(z)};
  const float s = std::fmin(std::fmax(F(size), 1.0f), 512.0f);
  Renderer3D->DrawPoint(p, Colour(colour), s);
}

void DrawBillboard(double sprite, double x, double y, double z, double scale) {
  if (!Ready()) return;
  // The billboard is drawn with cull mode -1. Afterwards the remembered mode is restored, rather
  // than one read back from the renderer, so the last SetCullMode value (or 0 after Begin3DScene)
  // returns.
  Renderer3D->SetCullMode(-1);
  // Only the low 16 bits of the sprite number are kept, read as signed: 65537 becomes 1 and 40000
  // becomes -25536.
  const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ToInt(sprite))));
  Renderer->DrawBillboardSprite(s, F(x), F(y), F(z), F(scale));
  Renderer3D->SetCullMode(Command3DState.rememberedCullMode);
}

void DrawText3D(const EngineString& text, double x, double y, double z, double size) {
  if (Ready()) Renderer->PrintText3D(CurrentFont, text, F(x), F(y), F(z), F(size));
}
