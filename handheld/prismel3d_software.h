// Prismel3D: the handheld program's 3D renderer, drawing through the
// software rasterizer (softraster/pipeline/render_context.h).
//
// The same interface as the desktop renderer, so the 3D command layer calls
// the same operations in both programs. It keeps the portable logic (object
// slots, the model transform stack, the camera, the projection's numbers,
// the collision queries over the 3D data) and hands the drawing to the
// rasterizer: the projection and the camera's view go into its matrices,
// every keyframe of a mesh is converted once into one of its mesh records
// and drawn from there under the composed model transform. The rasterizer
// has no lights, fog, shaders, stencil or blending of its own, so those
// operations keep their flags and draw nothing; the window projections never
// succeed.
//
// Mesh records cannot be given back to the rasterizer, so the renderer keeps
// the ones a mesh gave up (a rebuilt or emptied slot) and hands them to the
// next mesh that needs records: rebuilding an object again and again does
// not grow the record table. A reset of the rasterizer (a new video device)
// drops every record; the renderer notices and records the meshes again
// when they are next drawn.
//
// Slot, keyframe and texture numbers from callers are range-checked: out of
// range does nothing or answers the neutral value. One object, created by
// start-up into `Renderer3D` on top of the 2D renderer. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics3d/mesh_object.h"
#include "graphics3d/object_slots.h"
#include "graphics3d/transform_stack.h"
#include "pixel_image.h"
#include "runtime/growable_array.h"

class OpenGLPrismel;

struct ObjectSlot {
  uint8_t loaded = 0;
  uint8_t multiObject = 0;
  GrowableArray<MeshObjectX> meshes{128, 512};
  // One entry per image of a multi-object file: not 0 when the image was
  // decoded into `images`. The meshes' textureA / textureB index it.
  GrowableArray<int32_t> textures{128, 512};
  std::unique_ptr<PixelImage[]> images;
  // Per mesh, the rasterizer's mesh record of each keyframe.
  std::vector<std::vector<int32_t>> records;
};

class Prismel3D {
 public:
  explicit Prismel3D(OpenGLPrismel* renderer);
  virtual ~Prismel3D();
  Prismel3D(const Prismel3D&) = delete;
  Prismel3D& operator=(const Prismel3D&) = delete;

  // A new 2D renderer (a restart of the engine): when its video device
  // reset the rasterizer, the old records are forgotten and the meshes are
  // recorded again at their next draw.
  void AttachRenderer(OpenGLPrismel* renderer);

  // ---- Scene, camera, projection ----
  void BeginScene(float nearPlane, float farPlane, float fov);
  void SetCamera(float ex, float ey, float ez, float tx, float ty, float tz);
  void SetCameraUp(float x, float y, float z);
  void SetCullMode(int mode);
  // Fills the video device's depth buffer with the farthest depth.
  void ClearDepth();
  // The depth buffer as a new scene needs it: the frame presentation has
  // cleared it already, so a scene keeps what the frame drew before it.
  void PrepareSceneDepth() {}
  void SetTextureOffset(float du, float dv);

  // ---- Model transform ----
  void ComposeModelTransform() { transforms.Compose(); }
  void ApplyModelTransform();

  // ---- Lights, fog, techniques: nothing here; the shadow pass is a flag ----
  void SetLight(int n, int32_t colour, float x, float y, float z, float dx, float dy, float dz, float cutoff,
                bool debugDraw);
  void SetCameraLight(int n, int32_t colour);
  void SetFog(int32_t colour, int exponential, float startOrDensity, float end);
  void SetShadowPass(bool on) { shadowPass = on ? 1 : 0; }
  void SetShadingRamp(const uint8_t* bytes, int count);

  // ---- Objects ----
  bool LoadObject(const char* fileName, int32_t slot);
  bool SaveObject(const char* fileName, int32_t slot);
  void BeginObject(int32_t slot, int primitiveType);
  void StartObjectPrimitive(int primitiveType);
  void AddObjectVertex(float x, float y, float z, float u, float v, int32_t colour);
  void EndObject();
  // The slot, or null for a number outside the table.
  ObjectSlot* Slot(int32_t slot) { return ValidObjectSlot(slot) ? &objects[slot] : nullptr; }

  // ---- Drawing ----
  // Draws the record of startFrame (clamped to the mesh's keyframes) under
  // the composed model transform; endFrame, weight and wrap have no effect.
  void DrawMesh(MeshObjectX& mesh, std::vector<int32_t>& records, int startFrame);
  void DrawObject(int32_t slot, int startFrame, int endFrame, float weight, bool wrap);
  // Converts every keyframe of the mesh into its records, reusing the
  // records it has and the ones other meshes gave up before reserving more.
  void RecordMesh(MeshObjectX& mesh, std::vector<int32_t>& records);

  // ---- Collision queries ----
  bool CollideObjectSphere(int32_t slot, int keyframe, float radius, float x, float y, float z);
  bool CollideObjectBox(int32_t slot, int keyframe, const float centre[3], const float a[3], const float b[3],
                        const float d[3]);
  float CollideObjectRay(int32_t slot, int keyframe, const float origin[3], const float direction[3]);
  int CollideObjectCone(int32_t slot, int keyframe, const float apex[3], const float axis[3], float angle);

  // ---- Shaders: none here, so a log callback is never called ----
  bool LoadShader(int, const char*, const char*, ShaderErrorCallback) { return false; }
  void UseShader(int) {}
  void SetShaderUniform(const char*, float) {}

  // ---- Debug drawing: nothing is drawn ----
  void DrawPoint(const float[3], int32_t, float) {}
  void DrawLine(const float[3], const float[3], int32_t, float) {}
  void DrawAxes(float, float, float) {}
  void DrawWireSphere(const float[3], float, int32_t, int16_t) {}
  void DrawWireBox(const float[3], const float[3], const float[3], const float[3], int32_t, int16_t) {}

  // Mesh records the renderer holds in the rasterizer, and how many of them
  // wait for reuse.
  int32_t RecordsHeld() const { return recordsHeld; }
  int32_t RecordsFree() const { return static_cast<int32_t>(freeRecords.size()); }

  // ---- Members ----
  GrowableArray<ObjectSlot> objects{128, 512};
  uint8_t shadowPass = 0;
  int8_t cullMode = 0;
  ModelTransformStack transforms;
  float textureOffset[2] = {0, 0};
  uint8_t enabledLights = 0;
  uint8_t sphereMapping = 0;
  OpenGLPrismel* renderer = nullptr;
  uint8_t techniqueLightOn = 0;
  uint8_t technique = 0;
  float techniqueLightPosition[3] = {0, 0, 0};
  float cameraUp[3] = {0, 1, 0};
  float cameraEye[3] = {0, 0, 0};
  float cameraTarget[3] = {0, 0, -1};
  float viewTangent = 1;
  float nearPlane = 1, farPlane = 1000;
  int normalMode = 2;

 private:
  void EmptySlot(ObjectSlot& slot, bool freeMemory);
  void LoadSlotImages(ObjectSlot& slot, const std::vector<std::string>& paths);
  // Gives the mesh's records to the free list.
  void ReleaseRecords(std::vector<int32_t>& records);
  // Forgets every record when the rasterizer was reset since they were made.
  void CheckRecordsAlive();
  void ForgetRecords();
  // Binds image i of the slot, or no texture for a number outside its list.
  void BindSlotImage(const ObjectSlot& slot, int32_t i);

  std::vector<int32_t> freeRecords;
  int32_t recordsHeld = 0;
  // The rasterizer's record count after the last reservation.
  int32_t recordsSeen = 0;
  // Vertices of one keyframe as the rasterizer reads them, reused.
  GrowableArray<float> scratch{128, 512};
};

// The 3D renderer; null until start-up creates it.
extern Prismel3D* Renderer3D;
// The slot being built between BeginObject and EndObject; -1 when none.
extern int32_t BuildSlot;

// The rasterizer's cull code for the renderer's cull mode: the one that
// drops the same triangles the desktop renderer drops in that mode.
int32_t CullFaceCodeFor(int mode);
