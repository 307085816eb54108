// Mesh drawing: keyframe choice and interpolation, frustum culling, the
// per-vertex work of the shading techniques, vertex buffers (client arrays
// without them), texture units, and the cel-shading outline.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>

#include "gl_entry_points.h"
#include "opengl_prismel.h"
#include "prismel3d.h"

namespace {

// Every attribute pointer below uses one whole vertex as its stride, so position, normal, u/v,
// light, rgb and bitangent are all read as fields of the same interleaved array.
constexpr GLsizei kStride = sizeof(MeshDrawVertex);

// When a buffer is bound, base is null and the result is just the field's byte offset, which GL
// reads as an offset into the bound buffer; with client arrays it is the field's real address.
const GLvoid* At(const MeshDrawVertex* base, size_t offset) {
  return reinterpret_cast<const char*>(base) + offset;
}

// Keeps a keyframe number inside 0..count-1: with 5 keyframes, 7 gives 4 and -2 gives 0. count
// must be at least 1, which DrawMesh checks first.
int ClampFrame(int frame, int count) { return frame < 0 ? 0 : (frame >= count ? count - 1 : frame); }

// Truncation toward zero of a float that may be out of range or not a number.
int TruncateFrame(float p) {
  // Only NaN compares unequal to itself. The next two lines saturate because a float cast to int
  // outside the int range is undefined; 2147483520 is the largest float below 2^31.
  if (!(p == p)) return 0;
  if (p >= 2147483520.0f) return 2147483647;
  if (p <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(p);
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Without the multitexture entry point this does nothing, and all work stays on unit 0.
void ActiveUnit(int unit) {
  if (GLEntryPoints.glActiveTextureARB) GLEntryPoints.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}
void ClientUnit(int unit) {
  if (GLEntryPoints.glClientActiveTextureARB) GLEntryPoints.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// The texture matrix of the active unit (the identity outside mesh draws),
// so that texture coordinates 0..1 cover the image in the lower-left corner
// of a larger power-of-two texture (drawn v is negated: v 0..1 from the
// image's top). True when it is no longer the identity.
bool CoverTexture(float cx, float cy, bool generated) {
  // A cover of 1 by 1 means the image fills the texture, so the matrix stays the identity and no
  // reset is needed afterwards.
  if (cx == 1 && cy == 1) return false;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The matrix is translate then scale, so (u, v) becomes (u*cx, v*cy + cy): a negated v of -1..0
  // lands on 0..cy. Sphere-mapped coordinates are not negated, so they skip the shift.
  if (!generated) glTranslatef(0, cy, 0);
  glScalef(cx, cy, 1);
  glMatrixMode(GL_MODELVIEW);
  return true;
}

// This leaves the given unit active. DrawMesh calls unit 1 before unit 0, so unit 0 ends up
// active.
void ResetTextureMatrix(int unit) {
  ActiveUnit(unit);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// Where sprite s of the draw lives: its GL name and the part of the texture
// the image covers.
struct DrawTexture {
  GLuint name = 0;
  float cx = 1, cy = 1;
};

// With a names list (a multi-object slot), s indexes it and the cover pairs sit at 2s and 2s+1.
// Otherwise s is a sprite slot. A negative or out-of-range s gives texture 0 at full cover.
static DrawTexture TextureFor(const OpenGLPrismel& r, int32_t s, const int32_t* names, const float* cover,
                              int count) {
  DrawTexture t;
  if (s < 0) return t;
  if (names) {
    if (s >= count) return t;
    t.name = static_cast<GLuint>(names[s]);
    if (cover) {
      t.cx = cover[s * 2];
      t.cy = cover[s * 2 + 1];
    }
    return t;
  }
  if (!ValidSpriteSlot(s)) return t;
  t.name = r.SpriteTexture(s, r.LastUseMipmaps != 0);
  const SpriteRecord& record = r.SpriteRecords[s];
  // A zero size would divide by zero, so such a record keeps the full 1 by 1 cover.
  if (record.textureWidth > 0 && record.textureHeight > 0 && record.width > 0 && record.height > 0) {
    t.cx = static_cast<float>(record.width) / static_cast<float>(record.textureWidth);
    t.cy = static_cast<float>(record.height) / static_cast<float>(record.textureHeight);
  }
  return t;
}

void Prismel3D::DrawMesh(MeshObjectX& mesh, int startFrame, int endFrame, float weight, bool wrap,
                         const int32_t* textureNames, const float* textureCover, int textureCount) {
  const int frames = mesh.KeyframeCount();
  // A mesh with no keyframes, or with an empty first keyframe, draws nothing.
  if (frames < 1 || mesh.keyframes[0].packed.Count() < 1) return;
  const GLEntryPointTable& gl = GLEntryPoints;

  // Keyframes and weight.
  int s = startFrame, e = endFrame;
  float w = weight;
  // A NaN weight becomes 0, so it never reaches the frame arithmetic.
  if (!(w == w)) w = 0;
  if (wrap) {
    // In wrap mode the weight is a position along startFrame..endFrame. Values outside 0..1 are
    // folded back into that range: 1.25 and -0.25 both give 0.25.
    if (w > 1 || w < 0) w = std::fabs(std::fmod(w, 1.0f));
    const float p =
        static_cast<float>(startFrame) + (static_cast<float>(endFrame) - static_cast<float>(startFrame)) * w;
    const int i = TruncateFrame(p);
    // Going forward, start 2, end 6 and weight 0.3 give p 3.2 and i 3. The draw then blends from
    // frame 4 toward frame 3 by 0.8, which lands on 4 - 0.8 = 3.2.
    if (startFrame < endFrame) {
      // At the int limit, adding 1 would overflow, so i itself is kept.
      s = i == 2147483647 ? i : i + 1;
      e = i;
      w = 1 - (p - static_cast<float>(i));
    } else if (startFrame > endFrame) {
      s = i;
      e = i == 2147483647 ? i : i + 1;
      w = p - static_cast<float>(i);
    } else {
      s = e = startFrame;
      w = 0;
    }
  }
  // The clamp is applied after wrapping. A frame past either end draws the nearest keyframe;
  // without wrap, the caller's numbers are clamped directly.
  s = ClampFrame(s, frames);
  e = ClampFrame(e, frames);
  MeshFrame& start = mesh.keyframes[s];
  MeshFrame& end = mesh.keyframes[e];

  // Frustum culling against the end keyframe's bounding sphere, grown by the
  // largest axis scale so a stretched mesh is never dropped while visible.
  const float* model = transforms.ComposedMatrix();
  float centre[3];
  TransformPoint(model, end.centre, centre);
  const float r = end.radius * LargestAxisScale(model);
  for (const FrustumPlane& p : frustumPlanes)
    if (p.a * centre[0] + p.b * centre[1] + p.c * centre[2] + p.d <= -r) return;

  // White vertex colour carries the 2D renderer's drawing alpha into the draw.
  glColor4f(1, 1, 1, renderer->Alpha);

  const bool techniqueOn = techniqueLightOn != 0;
  // Shadow volumes only make sense inside the shadow pass; outside it the
  // mesh is drawn plainly rather than as visible volume geometry.
  const bool volumeOnly = techniqueOn && technique == 3 && shadowPass != 0;
  // Technique 1 is the dot3 bump path and technique 2 the cel ramp. Technique 3 drawn outside the
  // shadow pass falls through to the plain path.
  const bool shaded = techniqueOn && (technique == 1 || technique == 2);
  if (shaded && technique == 2) {
    mesh.ComputeNormals(true, false, false);
    // The ramp texture is built only once per mesh; later calls return early until SetShadingRamp
    // forgets it.
    BuildShadingRampTexture(mesh);
  } else if (shaded && technique == 1) {
    mesh.ComputeNormals(true, normalMode == 2, true);
  } else if (volumeOnly) {
    mesh.ComputeNormals(true, false, false);
    mesh.BuildEdgeAdjacency();
  }
  // The draw copy is created on the first draw of the mesh; the per-vertex path below writes into
  // it.
  if (mesh.drawVertices.Count() == 0) mesh.BuildDrawData();

  float lightObject[3] = {0, 0, 0};
  // The technique light is moved into object space once, so the light vectors below are computed
  // in the mesh's own coordinates.
  if (techniqueOn) RigidInverseTransformPoint(model, techniqueLightPosition, lightObject);
  int count = mesh.drawVertices.Count();
  if (start.triangles.Count() < count) count = start.triangles.Count();
  if (end.triangles.Count() < count) count = end.triangles.Count();
  // count is the smallest of the three arrays, so index k is valid in each one. Fewer than 3
  // vertices make no triangle.
  if (count < 3) return;

  if (volumeOnly) {
    // The volume is cast by the shape drawn: the interpolated one, or the
    // start keyframe when nothing is interpolated.
    const MeshDrawVertex* shape = start.triangles.data;
    if (w != 0) {
      MeshDrawVertex* out = mesh.drawVertices.data;
      for (int k = 0; k < count; ++k) {
        const MeshDrawVertex& a = start.triangles[k];
        const MeshDrawVertex& b = end.triangles[k];
        // Only positions are blended here; the volume needs nothing else.
        for (int c = 0; c < 3; ++c) out[k].position[c] = a.position[c] + (b.position[c] - a.position[c]) * w;
      }
      shape = out;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(model);
    mesh.ComputeSilhouette(shape, count, lightObject);
    DrawShadowVolume(mesh, shape, count, lightObject);
    glPopMatrix();
    return;
  }

  // A CPU copy is needed when shading, blending or a texture offset changes vertex data. Otherwise
  // the start keyframe is drawn as stored.
  const bool perVertex = shaded || w != 0 || textureOffset[0] != 0 || textureOffset[1] != 0;
  const MeshDrawVertex* source = start.triangles.data;
  // Only unchanged keyframe 0 may use the static buffer, which holds keyframe 0 alone. Every other
  // case streams.
  bool useStatic = s == 0;
  if (perVertex) {
    useStatic = false;
    // Without multitexture, the per-vertex light data is skipped, and the plain path below ignores
    // it.
    const bool techniqueData = shaded && gl.glActiveTextureARB != nullptr;
    MeshDrawVertex* out = mesh.drawVertices.data;
    for (int k = 0; k < count; ++k) {
      const MeshDrawVertex& a = start.triangles[k];
      MeshDrawVertex& d = out[k];
      if (w != 0) {
        const MeshDrawVertex& b = end.triangles[k];
        for (int c = 0; c < 3; ++c) {
          d.position[c] = a.position[c] + (b.position[c] - a.position[c]) * w;
          d.normal[c] = a.normal[c] + (b.normal[c] - a.normal[c]) * w;
        }
      } else {
        // When blending, only position and normal are written. u and v are reset just below, and
        // every other field keeps what the draw copy already held.
        d = a;
      }
      // The offset is added to the keyframe's own u/v on every draw, so offsets never pile up
      // between frames.
      d.u = a.u + textureOffset[0];
      d.v = a.v + textureOffset[1];
      if (!techniqueData) continue;
      // This is the unit vector from the vertex to the light. A light sitting on the vertex gives
      // zero.
      float L[3] = {lightObject[0] - d.position[0], lightObject[1] - d.position[1], lightObject[2] - d.position[2]};
      const float l2 = Dot(L, L);
      if (l2 > 1e-7f) {
        const float l = std::sqrt(l2);
        for (float& c : L) c /= l;
      } else {
        L[0] = L[1] = L[2] = 0;
      }
      if (technique == 1) {
        // The tangent-space light vector is mapped from -1..1 to 0..1 as a colour for the dot3
        // combine. A light straight along a normal that is perpendicular to both tangents gives
        // (0.5, 0.5, 1).
        d.light[0] = 0.5f + 0.5f * Dot(a.tangent, L);
        d.light[1] = 0.5f + 0.5f * Dot(a.bitangent, L);
        d.light[2] = 0.5f + 0.5f * Dot(d.normal, L);
      } else {
        // bitangent is reused as the ramp texture's coordinates. Component 1 picks the centre of
        // the vertex colour's row: colour index 2 with 4 rows gives 0.625.
        d.bitangent[1] = (static_cast<float>(d.colourIndex) + 0.5f) * mesh.rampRowScale;
        // The normal is renormalised because blending two unit normals can shorten the result.
        float n[3] = {d.normal[0], d.normal[1], d.normal[2]};
        const float n2 = Dot(n, n);
        if (n2 > 0) {
          const float nl = std::sqrt(n2);
          for (float& c : n) c /= nl;
        }
        float lit = Dot(n, L);
        // The ramp position is clamped to 0.05..0.95, which keeps it off both ends of the ramp.
        d.bitangent[0] = lit < 0.05f ? 0.05f : (lit > 0.95f ? 0.95f : lit);
      }
    }
    source = mesh.drawVertices.data;
  }

  // Vertex buffers, when the driver has them; client arrays otherwise.
  const MeshDrawVertex* base = source;
  // Buffers are used only when all three entry points exist; otherwise the arrays are read from
  // client memory.
  const bool buffers = gl.glGenBuffersARB && gl.glBindBufferARB && gl.glBufferDataARB;
  if (buffers) {
    if (useStatic) {
      const bool fresh = mesh.staticBuffer == 0;
      // The static buffer is filled once, at its creation, from keyframe 0; later draws only bind
      // it.
      if (fresh) {
        GLuint name = 0;
        gl.glGenBuffersARB(1, &name);
        mesh.staticBuffer = name;
      }
      gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.staticBuffer);
      if (fresh)
        gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count) * kStride,
                           mesh.keyframes[0].triangles.data, GL_STATIC_DRAW_ARB);
    } else {
      if (mesh.streamBuffer == 0) {
        GLuint name = 0;
        gl.glGenBuffersARB(1, &name);
        mesh.streamBuffer = name;
      }
      gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.streamBuffer);
      // The stream buffer is refilled on every draw with this draw's vertices.
      gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count) * kStride, source,
                         GL_STREAM_DRAW_ARB);
    }
    base = nullptr;
  }

  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, At(base, offsetof(MeshDrawVertex, position)));

  // The sprites the 2D renderer bound last decide which textures A and B the draw uses.
  const int32_t spriteA = renderer->LastSprite, spriteB = renderer->LastSecondSprite;
  const bool multitexture = gl.glActiveTextureARB != nullptr;
  const bool clientUnits = gl.glClientActiveTextureARB != nullptr;
  const DrawTexture texA = TextureFor(*renderer, spriteA, textureNames, textureCover, textureCount);
  const DrawTexture texB = TextureFor(*renderer, spriteB, textureNames, textureCover, textureCount);
  const bool generated = sphereMapping != 0;
  bool covered[2] = {false, false};
  // This points the given unit's coordinate array at a vertex field; it also leaves that client
  // unit selected.
  auto texCoords = [&](int unit, size_t offset) {
    ClientUnit(unit);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kStride, At(base, offset));
  };

  // This is the plain path, also taken by shaded meshes when the client-unit entry point is
  // missing. Unit 1 gets B and unit 0 gets A, and both read the same u/v.
  if (!shaded || !clientUnits) {
    if (spriteA >= 0) {
      if (spriteB >= 0 && multitexture) {
        ActiveUnit(1);
        glBindTexture(GL_TEXTURE_2D, texB.name);
        covered[1] = CoverTexture(texB.cx, texB.cy, generated);
        texCoords(1, offsetof(MeshDrawVertex, u));
      }
      ActiveUnit(0);
      glBindTexture(GL_TEXTURE_2D, texA.name);
      covered[0] = CoverTexture(texA.cx, texA.cy, generated);
      texCoords(0, offsetof(MeshDrawVertex, u));
    }
    if (mesh.hasVertexColours) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(3, GL_FLOAT, kStride, At(base, offsetof(MeshDrawVertex, rgb)));
    }
  } else if (technique == 1) {
    // The normal map (B when both are bound, else A) is on unit 0, the
    // colour texture on unit 1, as the bind left them.
    const DrawTexture& onUnit0 = spriteB >= 0 ? texB : texA;
    // Unit 1 multiplies by the colour texture, which is sprite A, so its cover comes from texA.
    ActiveUnit(1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    covered[1] = CoverTexture(texA.cx, texA.cy, generated);
    texCoords(1, offsetof(MeshDrawVertex, u));
    ActiveUnit(0);
    // Unit 0 takes the dot product of the primary colour (the light vector written per vertex) and
    // the normal map texel.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_EXT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    covered[0] = CoverTexture(onUnit0.cx, onUnit0.cy, generated);
    texCoords(0, offsetof(MeshDrawVertex, u));
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, kStride, At(base, offsetof(MeshDrawVertex, light)));
  } else {
    // The ramp texture is read through the bitangent coordinates written per vertex. It fills its
    // texture, so it gets no cover matrix.
    ActiveUnit(1);
    glBindTexture(GL_TEXTURE_2D, mesh.rampTexture);
    glEnable(GL_TEXTURE_2D);
    texCoords(1, offsetof(MeshDrawVertex, bitangent));
    ActiveUnit(0);
    if (spriteA >= 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texA.name);
      covered[0] = CoverTexture(texA.cx, texA.cy, generated);
      texCoords(0, offsetof(MeshDrawVertex, u));
    }
  }

  // With colour material on, glColor and the colour array drive the material that the lights see.
  glEnable(GL_COLOR_MATERIAL);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The model transform is pushed on top of the camera's modelview and popped at the end of the
  // draw.
  glMultMatrixf(model);

  // Normals are sent only when lighting or sphere mapping reads them.
  const bool normals = enabledLights != 0 || sphereMapping != 0;
  if (normals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kStride, At(base, offsetof(MeshDrawVertex, normal)));
  }
  // Sphere mapping makes s and t from the normals and replaces the array u/v. This is why
  // CoverTexture skipped its shift.
  if (generated) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  }

  glDrawArrays(GL_TRIANGLES, 0, count);

  if (generated) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  // Unit 1's coordinate array is disabled first, and then unit 0 is selected so the next line
  // disables unit 0's array.
  if (clientUnits) {
    ClientUnit(1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    ClientUnit(0);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Unbinding the buffer makes later client-array pointers read real addresses again.
  if (buffers) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

  // The outline reuses the draw copy filled above. It is always filled here, because a shaded draw
  // is always per-vertex.
  if (shaded && technique == 2 && cullMode != 0) DrawOutline(mesh, end, textureNames);

  if (covered[1]) ResetTextureMatrix(1);
  if (covered[0]) ResetTextureMatrix(0);
  // Both units go back to modulate, which undoes the dot3 combine of technique 1.
  if (multitexture) {
    ActiveUnit(1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    ActiveUnit(0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glColor4f(1, 1, 1, renderer->Alpha);
}

// The outline is drawn as an inverted hull: the drawn vertices are pushed out along their normals
// and drawn flat black with the opposite faces culled, so only a rim shows around the mesh.
void Prismel3D::DrawOutline(MeshObjectX& mesh, const MeshFrame& endFrame, const int32_t* textureNames) {
  const GLEntryPointTable& gl = GLEntryPoints;
  const float* model = transforms.ComposedMatrix();
  float eye[3];
  RigidInverseTransformPoint(model, cameraEye, eye);
  const float dv[3] = {eye[0] - endFrame.centre[0], eye[1] - endFrame.centre[1], eye[2] - endFrame.centre[2]};
  const float d2 = Dot(dv, dv);
  const float d = d2 > 1e-7f ? std::sqrt(d2) : 0;
  // The width grows with the eye distance and the view tangent, so its size on screen stays about
  // the same. At distance 1000 with tangent 1 it is 3 units.
  float width = d * viewTangent * 0.003f;
  if (!UpperIsIdentity(model)) {
    float mean = 0;
    // The first three columns of the column-major matrix are the scaled axes, and their mean
    // length is the mean scale. A uniform scale of 2 divides the width by 4.
    for (int c = 0; c < 3; ++c) mean += std::sqrt(Dot(model + c * 4, model + c * 4));
    mean /= 3;
    if (mean > 0) width /= mean * mean;
  }
  // A width above half the keyframe radius draws no outline. Below that, the width has a tiny
  // floor.
  if (width > 0.5f * endFrame.radius) return;
  if (width < 1e-7f) width = 1e-7f;

  // The hull is drawn with the negated cull mode, so its inner faces show.
  SetCullMode(-cullMode);
  const int count = mesh.drawVertices.Count();
  MeshDrawVertex* v = mesh.drawVertices.data;
  // The positions in the draw copy are changed in place. The next shaded draw rewrites them from
  // the keyframes.
  for (int k = 0; k < count; ++k)
    for (int c = 0; c < 3; ++c) v[k].position[c] += v[k].normal[c] * width;

  const MeshDrawVertex* base = v;
  const bool buffers = gl.glGenBuffersARB && gl.glBindBufferARB && gl.glBufferDataARB;
  if (buffers) {
    GLint size = 0;
    // An existing stream buffer is kept if it is big enough; a smaller one is deleted and a new
    // one is made below.
    if (mesh.streamBuffer != 0 && gl.glGetBufferParameterivARB) {
      gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.streamBuffer);
      gl.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
      if (size < count * kStride && gl.glDeleteBuffersARB) {
        GLuint name = mesh.streamBuffer;
        gl.glDeleteBuffersARB(1, &name);
        mesh.streamBuffer = 0;
      }
    }
    if (mesh.streamBuffer == 0) {
      GLuint name = 0;
      gl.glGenBuffersARB(1, &name);
      mesh.streamBuffer = name;
    }
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.streamBuffer);
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count) * kStride, v, GL_STREAM_DRAW_ARB);
    base = nullptr;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, At(base, offsetof(MeshDrawVertex, position)));

  // Texturing is turned off on both units and lighting is turned off, so the hull comes out plain
  // black.
  if (gl.glActiveTextureARB) {
    ActiveUnit(1);
    glDisable(GL_TEXTURE_2D);
    ActiveUnit(0);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glColor3f(0, 0, 0);
  // LEQUAL lets the hull pass the depth test where it meets depths equal to those already drawn;
  // LESS is restored right after.
  glDepthFunc(GL_LEQUAL);
  glDrawArrays(GL_TRIANGLES, 0, count);
  glDepthFunc(GL_LESS);
  glDisableClientState(GL_VERTEX_ARRAY);

  // The last sprites are bound again, which restores the texturing the outline turned off.
  renderer->BindSpriteTexture(renderer->LastSprite, renderer->LastSecondSprite, renderer->LastUseMipmaps != 0,
                              textureNames);
  if (enabledLights != 0) glEnable(GL_LIGHTING);
  SetCullMode(-cullMode);
  if (buffers) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void Prismel3D::DrawObject(int32_t slotNumber, int startFrame, int endFrame, float weight, bool wrap) {
  ObjectSlot* slot = Slot(slotNumber);
  if (!slot || slot->meshes.Count() < 1) return;
  // A single-object slot draws mesh 0 with whatever sprites the 2D renderer has bound.
  if (!slot->multiObject) {
    DrawMesh(slot->meshes[0], startFrame, endFrame, weight, wrap, nullptr, nullptr, 0);
    return;
  }
  const int textures = slot->textures.Count();
  const int32_t* names = textures > 0 ? slot->textures.data : nullptr;
  const float* cover = textures > 0 ? slot->textureCover.data : nullptr;
  for (int m = 0; m < slot->meshes.Count(); ++m) {
    MeshObjectX& mesh = slot->meshes[m];
    if (names) {
      // Texture numbers beyond the slot's list select none.
      const int32_t a = mesh.textureA < textures ? mesh.textureA : -1;
      const int32_t b = mesh.textureB < textures ? mesh.textureB : -1;
      renderer->BindSpriteTexture(a, b, false, names);
    } else {
      renderer->BindSpriteTexture(-1, -1, false, nullptr);
    }
    DrawMesh(mesh, startFrame, endFrame, weight, wrap, names, cover, textures);
  }
}
