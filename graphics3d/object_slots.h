// The mesh side of a 3D renderer's object slots, the same for every
// renderer: the slot table's size, emptying a slot's meshes, loading a .ddd
// file into a slot, saving one, and building an object vertex by vertex.
// Each renderer adds its own side around these calls (GL textures, the
// rasterizer's mesh records). Plain portable C++ over mesh_object.h.
#pragma once

#include <cstdint>

#include "growable_array.h"
#include "mesh_object.h"

constexpr int32_t kObjectSlotCount = 4096;

inline bool ValidObjectSlot(int32_t slot) { return slot >= 0 && slot < kObjectSlotCount; }

// A function that receives a shader compiler or linker log (NUL-terminated).
using ShaderErrorCallback = void (*)(const char* text);

// Empties every mesh of the list and the list; freeMemory also gives their
// memory back.
void EmptySlotMeshes(GrowableArray<MeshObjectX>& meshes, bool freeMemory);

// Loads a .ddd file as the list's only mesh, with its drawing data and
// bounds. False, the mesh left empty, for a file that could not be read or
// has no vertex in its first keyframe.
bool LoadSlotMesh(GrowableArray<MeshObjectX>& meshes, const char* fileName);

// Saves the list's first mesh as a .ddd file; nothing for an empty list or
// no file name.
void SaveSlotMesh(const GrowableArray<MeshObjectX>& meshes, const char* fileName);

// Object building. Begin makes the list one mesh of one keyframe opening a
// primitive of the given type (0 list, 2 fan, anything else strip); Start
// opens another primitive and Add adds a vertex to the mesh being built,
// both doing nothing when the list holds no such mesh.
void BeginSlotMesh(GrowableArray<MeshObjectX>& meshes, int primitiveType);
void StartSlotMeshPrimitive(GrowableArray<MeshObjectX>& meshes, int primitiveType);
void AddSlotMeshVertex(GrowableArray<MeshObjectX>& meshes, float x, float y, float z, float u, float v,
                       int32_t colour);
// Finishes a built mesh: quantised into its stored form, normals computed
// by the normal mode (1 per face, 2 smoothed over shared positions, others
// none), drawing data and bounds made. False, the mesh emptied, when it got
// fewer than three vertices.
bool FinishSlotMesh(MeshObjectX& mesh, int normalMode);
