// The 3D commands: the language's 3D vocabulary.
//
// Plain functions over doubles, engine strings and engine arrays that
// convert the program's numbers (integers truncated toward zero, positions
// to single precision, colours as the low 32 bits of the truncated value)
// and forward to the 3D renderer behind `Renderer3D` and, for textures,
// billboards and 3D text, to the 2D renderer behind `Renderer`. Slot,
// keyframe, light, shader and face numbers are range-checked: out of range
// does nothing or answers 0. With no renderer every command does nothing and
// answers 0.
//
// Own state (Command3DState): the object textures rebound before every
// draw, the mipmap choice, and the cull mode that billboards restore.
// Compiled with the program's binding. Main thread.
#pragma once

#include <cstdint>

#include "runtime/engine_array.h"
#include "runtime/engine_string.h"

struct Command3DStateRecord {
  int32_t textureA = -1;
  int32_t textureB = -1;
  int32_t useMipmaps = 0;
  int32_t rememberedCullMode = 0;
};
extern Command3DStateRecord Command3DState;
void Init3DCommandState();

// Scene, camera and textures.
void Begin3DScene(double nearPlane, double farPlane, double fov);
void Leave3DMode();
void ClearDepthBuffer();
void SetCamera(double ex, double ey, double ez, double tx, double ty, double tz);
void SetCameraUp(double x, double y, double z);
void SetCullMode(double value);
void SetTextureMipmapping(double flag);
void SetObjectTextures(double a, double b);
void SetTextureOffset(double du, double dv);
void SetSphereMapping(double flag);
void SetFog(double colour, double exponential, double startOrDensity, double end);

// Lights and shading.
void SetLight(double n, double colour, double x, double y, double z, double dx, double dy, double dz,
              double cutoff);
void SetCameraLight(double n, double colour);
void SetShadingRamp(EngineArray<double>& ramp);
void UseShader(double n);
double LoadShader(double n, const EngineString& vertexFile, const EngineString& fragmentFile);
void SetShaderUniform(const EngineString& name, double value);
// The error callback of LoadShader: the debug output in debug mode, else
// the error log.
void ReportShaderError(const char* text);

// Objects.
void SetNormalMode(double mode);
void BeginObject(double slot);
void AddObjectVertex(double x, double y, double z, double u, double v, double colour);
void StartObjectStrip();
void EndObject();
double SaveObject(const EngineString& name, double slot);
// Resolves the name in place through the media archive (the variable then
// holds the file actually read, or the empty text when none).
double LoadObject(EngineString& name, double slot);
void DrawObject(double slot, double keyframe);
void DrawObjectFrames(double slot, double keyframeA, double keyframeB, double fraction, double wrap);
double CountObjectFaces(double slot);
void GetObjectFace(double slot, double keyframe, double face, EngineArray<double>& out);

// Model transform.
void SetModelPosition(double x, double y, double z);
void SetModelScale(double x, double y, double z);
void RotateModel(double angle, double x, double y, double z);
void MultiplyModelMatrix(EngineArray<double>& matrix);
void PushModelTransform();
void PopModelTransform();

// Collision and picking.
double CollideObjectSphere(double slot, double keyframe, double radius, double x, double y, double z);
double CollideObjectBox(double slot, double keyframe, double x, double y, double z, double width, double height);
double CollideObjectRay(double slot, double keyframe, double ox, double oy, double oz, double dx, double dy,
                        double dz);
void ProjectPoint(double x, double y, double z, double& windowX, double& windowY, double& depth);
void UnprojectPoint(double windowX, double windowY, double depth, double& x, double& y, double& z);

// Debug and 2D-in-3D drawing.
void DrawAxes3D(double x, double y, double z);
void DrawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, double colour);
void DrawPoint3D(double x, double y, double z, double size, double colour);
void DrawBillboard(double sprite, double x, double y, double z, double scale);
void DrawText3D(const EngineString& text, double x, double y, double z, double size);
