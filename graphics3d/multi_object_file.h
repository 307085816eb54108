// Multi-object description files: an INI file (first line ";DDW") naming
// the images and the object files of several meshes that share one slot.
//
// Reads "textures"/"count" and "1".."T", "objects"/"count", "1".."O" and the
// per-mesh texture keys "<i>ta" and "<i>tb". All names are relative to the
// description file's folder. Meshes are loaded here (each name through the
// media archive lookup, then MeshObject::LoadDdd, BuildDrawData and
// ComputeFrameBounds); images are only named: decoding and uploading them is
// the renderer's business.
//
// Plain portable C++; relies on the INI table, the packed media lookup and
// mesh_object.h.
#pragma once

#include <string>
#include <vector>

#include "growable_array.h"
#include "mesh_object.h"

// True when the bytes begin a description file (";DDW", case as written).
bool IsMultiObjectFile(const char* fileName);

// Fills `meshes` (emptied first, O entries) and `texturePaths` (T entries:
// folder + listed name, not yet looked up in the media archive). A missing
// or unreadable description gives no meshes and no textures and is no
// failure; an object that cannot be loaded stays an empty mesh, and a
// "ta"/"tb" value beyond the file's texture list gives that mesh no texture
// (-1). False only when a count is beyond anything the file could list:
// then "# read error" and the name are logged and both lists are left empty.
bool LoadMultiObjectMeshes(const char* fileName, GrowableArray<MeshObjectX>& meshes,
                           std::vector<std::string>& texturePaths);
