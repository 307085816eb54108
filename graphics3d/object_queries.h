// Collision queries over a whole object: each mesh of an object slot tested
// at one keyframe under a model transform, with the geometry of
// collision_geometry.h. Shared by every 3D renderer. Plain portable C++.
#pragma once

#include "growable_array.h"
#include "mesh_object.h"

// True when any mesh touches the sphere.
bool CollideMeshesSphere(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                         float radius, float x, float y, float z);
// True when any mesh touches the box of centre and half axes a, b, d.
bool CollideMeshesBox(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                      const float centre[3], const float a[3], const float b[3], const float d[3]);
// The nearest hit of the ray over every mesh, as NearestRayHit answers it.
float CollideMeshesRay(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                       const float origin[3], const float direction[3]);
// 1 when any mesh touches the cone, 0 otherwise.
int CollideMeshesCone(const GrowableArray<MeshObjectX>& meshes, int keyframe, const float transform[16],
                      const float apex[3], const float axis[3], float angle);
