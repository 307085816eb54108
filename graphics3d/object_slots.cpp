/*
 * Keeps an object slot's mesh list, of which only meshes[0] is used, and brings that mesh to
 * drawable form. Loading and building both end with BuildDrawData and then ComputeFrameBounds on
 * it. Building must start with Begin, which makes one mesh of one keyframe. Start and Add then
 * append to that keyframe's source vertices, and each primitive opens with a vertex at the origin
 * whose colour is the marker.
 */
#include "object_slots.h"

namespace {

// The primitive marker colour for a builder primitive type: 0 list, 2 fan,
// anything else strip.
int32_t MarkerFor(int primitiveType) {
  // For example, type 1 and type 5 both give kMarkerStrip.
  return primitiveType == 0 ? kMarkerList : (primitiveType == 2 ? kMarkerFan : kMarkerStrip);
}

MeshDrawVertex BuilderVertex(float x, float y, float z, float u, float v, int32_t colour) {
  MeshDrawVertex d{};
  d.position[0] = x;
  d.position[1] = y;
  d.position[2] = z;
  d.u = u;
  d.v = v;
  d.colour = colour;
  // Each vertex carries its colour both packed and split into rgb.
  ColourToRgb(colour, d.rgb);
  return d;
}

// The mesh being built, or null when the list holds none.
MeshObjectX* BuiltMesh(GrowableArray<MeshObjectX>& meshes) {
  // Makes Start and Add do nothing when they are called before Begin or after the list was
  // emptied.
  if (meshes.Count() < 1 || meshes[0].KeyframeCount() < 1) return nullptr;
  return &meshes[0];
}

}  // namespace

void EmptySlotMeshes(GrowableArray<MeshObjectX>& meshes, bool freeMemory) {
  for (int m = 0; m < meshes.Count(); ++m) meshes[m].ReleaseDrawData(freeMemory);
  if (freeMemory)
    meshes.Release();
  else
    meshes.Clear();
}

bool LoadSlotMesh(GrowableArray<MeshObjectX>& meshes, const char* fileName) {
  meshes.Resize(1);
  MeshObjectX& mesh = meshes[0];
  if (!mesh.LoadDdd(fileName) || mesh.KeyframeCount() < 1 || mesh.keyframes[0].packed.Count() < 1) {
    mesh.ReleaseDrawData(false);
    return false;
  }
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  return true;
}

void SaveSlotMesh(const GrowableArray<MeshObjectX>& meshes, const char* fileName) {
  if (fileName && meshes.Count() > 0) meshes[0].SaveDdd(fileName);
}

void BeginSlotMesh(GrowableArray<MeshObjectX>& meshes, int primitiveType) {
  meshes.Resize(1);
  MeshObjectX& mesh = meshes[0];
  mesh.keyframes.Resize(1);
  mesh.keyframes[0].source.Add(BuilderVertex(0, 0, 0, 0, 0, MarkerFor(primitiveType)));
}

void StartSlotMeshPrimitive(GrowableArray<MeshObjectX>& meshes, int primitiveType) {
  if (MeshObjectX* mesh = BuiltMesh(meshes))
    mesh->keyframes[0].source.Add(BuilderVertex(0, 0, 0, 0, 0, MarkerFor(primitiveType)));
}

void AddSlotMeshVertex(GrowableArray<MeshObjectX>& meshes, float x, float y, float z, float u, float v,
                       int32_t colour) {
  if (MeshObjectX* mesh = BuiltMesh(meshes)) mesh->keyframes[0].source.Add(BuilderVertex(x, y, z, u, v, colour));
}

bool FinishSlotMesh(MeshObjectX& mesh, int normalMode) {
  // Marker vertices count here: Begin and two Adds give three source vertices and pass.
  if (mesh.KeyframeCount() < 1 || mesh.keyframes[0].source.Count() < 3) {
    mesh.ReleaseDrawData(false);
    return false;
  }
  mesh.QuantiseFrames();
  if (normalMode == 1)
    mesh.ComputeNormals(true, false, false);
  else if (normalMode == 2)
    mesh.ComputeNormals(true, true, false);
  mesh.BuildDrawData();
  mesh.ComputeFrameBounds();
  return true;
}
