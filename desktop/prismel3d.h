// Prismel3D: the desktop program's 3D renderer over OpenGL.
//
// One object, created by start-up into `Renderer3D` on top of the 2D
// renderer and kept until the process ends. It owns the object slots (meshes
// and their GL buffers and textures), the shader slots, the model transform
// stack, the camera, projection and frustum planes, the eight fixed-function
// lights, fog, the technique light (bump mapping, cel shading with outlines,
// stencil shadow volumes) and the per-draw options. It reads the 2D
// renderer's viewport, bound sprites and drawing alpha and calls it for
// texture binding and the 2D state.
//
// The GL-free parts (camera and projection arithmetic, frustum planes, the
// transform stack, mesh data, collision geometry, the mesh side of the object
// slots) live in graphics3d/, so the handheld's renderer shares them.
//
// Numbers from callers (slot, keyframe, light, shader, face) are
// range-checked: out of range does nothing or answers the neutral value.
// Main thread only.
#pragma once

#include <cstdint>

#include "graphics3d/camera_math.h"
#include "graphics3d/mesh_object.h"
#include "graphics3d/object_slots.h"
#include "graphics3d/transform_stack.h"
#include "runtime/growable_array.h"

class OpenGLPrismel;

constexpr int32_t kShaderSlotCount = 255;

inline bool ValidShaderSlot(int32_t slot) { return slot >= 0 && slot < kShaderSlotCount; }

struct ObjectSlot {
  uint8_t loaded = 0;
  uint8_t multiObject = 0;
  GrowableArray<MeshObjectX> meshes{128, 512};
  // GL texture names the slot owns (images of a multi-object file); meshes'
  // textureA / textureB index it.
  GrowableArray<int32_t> textures{128, 512};
  // Per texture, the part of it the image covers (width, height over the
  // power-of-two texture's), so texture coordinates sample only the image.
  GrowableArray<float> textureCover{128, 512};
};

struct ShaderSlot {
  uint32_t program = 0;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
};

class Prismel3D {
 public:
  explicit Prismel3D(OpenGLPrismel* renderer);
  virtual ~Prismel3D();
  Prismel3D(const Prismel3D&) = delete;
  Prismel3D& operator=(const Prismel3D&) = delete;

  // A new 2D renderer (a restart of the engine): the GL names held for the
  // old context died with it and are forgotten, not deleted.
  void AttachRenderer(OpenGLPrismel* renderer);

  // ---- Scene, camera, projection ----
  void BeginScene(float nearPlane, float farPlane, float fov);
  void SetCamera(float ex, float ey, float ez, float tx, float ty, float tz);
  void SetCameraUp(float x, float y, float z);
  void UpdateFrustumPlanes();
  bool IsSphereInFrustum(float x, float y, float z, float radius) const;
  void SetCullMode(int mode);
  void ClearDepth();
  // The depth buffer as a new scene needs it: cleared here, for every scene.
  void PrepareSceneDepth() { ClearDepth(); }
  void SetTextureOffset(float du, float dv);

  // ---- Model transform ----
  void ComposeModelTransform() { transforms.Compose(); }
  void ApplyModelTransform();

  // ---- Lights, fog, techniques ----
  void SetLight(int n, int32_t colour, float x, float y, float z, float dx, float dy, float dz, float cutoff,
                bool debugDraw);
  void SetCameraLight(int n, int32_t colour);
  void SetFog(int32_t colour, int exponential, float startOrDensity, float end);
  void SetShadowPass(bool on);
  void SetShadingRamp(const uint8_t* bytes, int count);
  void BuildShadingRampTexture(MeshObjectX& mesh);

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
  void DrawMesh(MeshObjectX& mesh, int startFrame, int endFrame, float weight, bool wrap,
                const int32_t* textureNames, const float* textureCover, int textureCount);
  void DrawObject(int32_t slot, int startFrame, int endFrame, float weight, bool wrap);

  // ---- Collision queries ----
  bool CollideObjectSphere(int32_t slot, int keyframe, float radius, float x, float y, float z);
  bool CollideObjectBox(int32_t slot, int keyframe, const float centre[3], const float a[3], const float b[3],
                        const float d[3]);
  float CollideObjectRay(int32_t slot, int keyframe, const float origin[3], const float direction[3]);
  int CollideObjectCone(int32_t slot, int keyframe, const float apex[3], const float axis[3], float angle);

  // ---- Shaders ----
  bool LoadShader(int slot, const char* vertexFile, const char* fragmentFile, ShaderErrorCallback callback);
  void UseShader(int n);
  void SetShaderUniform(const char* name, float value);
  void ReleaseShader(int n);

  // ---- Debug drawing ----
  void DrawPoint(const float p[3], int32_t colour, float size);
  void DrawLine(const float from[3], const float to[3], int32_t colour, float width);
  void DrawAxes(float x, float y, float z);
  void DrawWireSphere(const float centre[3], float radius, int32_t colour, int16_t width);
  void DrawWireBox(const float centre[3], const float a[3], const float b[3], const float d[3], int32_t colour,
                   int16_t width);

  // ---- Members ----
  GrowableArray<ObjectSlot> objects{128, 512};
  FrustumPlane frustumPlanes[6] = {};
  int currentShader = -1;
  ShaderSlot shaders[kShaderSlotCount] = {};
  uint8_t shadowPass = 0;
  int8_t cullMode = 0;
  ModelTransformStack transforms;
  float cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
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

  // The 2D state the shadow pass found when it began, put back at its end.
  struct SavedPassState {
    uint8_t depthTest, lighting, cullFace;
    int32_t viewport[4];
  } passState = {};

 private:
  void EmptySlot(ObjectSlot& slot, bool freeMemory);
  void ForgetGLNames();
  void DrawOutline(MeshObjectX& mesh, const MeshFrame& endFrame, const int32_t* textureNames);
  void SetTextureCover(const int32_t* names, const float* cover, int count);
  void DrawShadowVolume(MeshObjectX& mesh, const MeshDrawVertex* vertices, int count, const float light[3]);
};

// The 3D renderer; null until start-up creates it.
extern Prismel3D* Renderer3D;
// The slot being built between BeginObject and EndObject; -1 when none.
extern int32_t BuildSlot;
// The cel-shading ramp (brightness 0..255 from the dark side to the lit side).
extern GrowableArray<uint8_t> ShadingRamp;
// The missing-support message of LoadShader has not been given yet.
extern uint8_t ShaderWarningPending;
