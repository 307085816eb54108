// Stencil shadow volumes: the sides along the silhouette edges and the two
// caps of a mesh's volume for an object-space light, drawn twice into the
// stencil buffer (front faces counting up, back faces counting down). The
// lit faces and silhouette come from the mesh (graphics3d/mesh_object.h).
//
// The counts wrap instead of clamping and the front face is set here, so a
// pixel inside the volume ends non-zero whichever winding the mesh has and
// whatever front face the cull mode left: the shadow is the same for every
// cull mode.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl_entry_points.h"
#include "prismel3d.h"

namespace {

void Extruded(const float v[3], const float light[3]) {
  glVertex4f(v[0] - light[0], v[1] - light[1], v[2] - light[2], 0);
}

void SendVolume(const MeshObjectX& mesh, const MeshDrawVertex* vertices, int triangles, const float light[3]) {
  glBegin(GL_QUADS);
  for (int f = 0; f < triangles; ++f) {
    if (f >= mesh.faceLit.Count() || !mesh.faceLit[f]) continue;
    for (int e = 0; e < 3; ++e) {
      const int record = f * 3 + e;
      if (record >= mesh.edges.Count() || !mesh.edges[record].silhouette) continue;
      const float* a = vertices[f * 3 + e].position;
      const float* b = vertices[f * 3 + (e + 1) % 3].position;
      glVertex3fv(b);
      glVertex3fv(a);
      Extruded(a, light);
      Extruded(b, light);
    }
  }
  glEnd();
  glBegin(GL_TRIANGLES);
  for (int f = 0; f < triangles; ++f) {
    const bool lit = f < mesh.faceLit.Count() && mesh.faceLit[f];
    for (int k = 0; k < 3; ++k) {
      const float* v = vertices[f * 3 + k].position;
      if (lit)
        glVertex3fv(v);
      else
        Extruded(v, light);
    }
  }
  glEnd();
}

}  // namespace

void Prismel3D::DrawShadowVolume(MeshObjectX& mesh, const MeshDrawVertex* vertices, int count,
                                 const float light[3]) {
  const int triangles = count / 3;
  if (!vertices || triangles < 1) return;
  glDisable(GL_CULL_FACE);
  if (GLEntryPoints.glActiveTextureARB) {
    GLEntryPoints.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    GLEntryPoints.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glFrontFace(GL_CW);

  glEnable(GL_CULL_FACE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  glCullFace(GL_BACK);
  SendVolume(mesh, vertices, triangles, light);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  glCullFace(GL_FRONT);
  SendVolume(mesh, vertices, triangles, light);
}
